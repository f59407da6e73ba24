// corvane-cli find's search beside its floor, timed in turns (in_turns.h): the search for
// a tag table through a process's mappings against a loop of bare process_vm_readv calls
// over the same mappings, part for part. The process searched is a child that holds
// 256 MiB of memory of bytes that look like a game's (every value, the first name's first
// letter at one byte in 256), with the table at its end.
#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Vellox/memory_regions.h"
#include "Vellox/platform.h"
#include "emulator/tag_search.h"
#include "in_turns.h"

namespace {

using corvane::Address;
using corvane::bench::in_turns;

constexpr std::size_t kMemory = std::size_t{256} << 20;

// A child process with kMemory bytes at `memory`, ended and reaped when this goes.
class MemoryChild {
 public:
  MemoryChild() {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) serve(pipe_ends[1]);
    ::close(pipe_ends[1]);
    if (::read(pipe_ends[0], &memory_, sizeof memory_) != sizeof memory_) {
      throw std::runtime_error("the child did not start");
    }
    ::close(pipe_ends[0]);
  }
  ~MemoryChild() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  MemoryChild(const MemoryChild&) = delete;
  MemoryChild& operator=(const MemoryChild&) = delete;

  pid_t pid() const { return pid_; }
  Address memory() const { return memory_; }

 private:
  [[noreturn]] static void serve(int report) {
    auto* bytes = static_cast<std::uint8_t*>(
        ::mmap(nullptr, kMemory, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (bytes == MAP_FAILED) ::_exit(1);
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < kMemory; ++i) {
      state = state * 1664525 + 1013904223;
      bytes[i] = static_cast<std::uint8_t>(state >> 24);
    }
    // "Ann" and "Bob" as stored, 60 bytes apart, near the end.
    const std::uint8_t table[] = {0, 'n', 'n', 'A'};
    const std::uint8_t second[] = {0, 'b', 'o', 'B'};
    std::memcpy(bytes + kMemory - 4096, table, 4);
    std::memcpy(bytes + kMemory - 4096 + 60, second, 4);
    const auto address = static_cast<Address>(reinterpret_cast<std::uintptr_t>(bytes));
    if (::write(report, &address, sizeof address) != sizeof address) ::_exit(1);
    for (;;) ::pause();
  }

  pid_t pid_ = -1;
  Address memory_ = 0;
};

// A figure of this process's /proc/self/status in KiB, such as "VmRSS" or "VmHWM".
long status_kib(const char* key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(key) && line[std::strlen(key)] == ':') {
      return std::stol(line.substr(std::strlen(key) + 1));
    }
  }
  return -1;
}

// Sets the peak of this process's resident memory back to what it holds now.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void BM_FindAgainstBareReads(benchmark::State& state) {
  const MemoryChild child;
  const vellox::os::ProcessHandle handle =
      vellox::os::OpenProcessById(vellox::os::kVmRead | vellox::os::kQueryInformation,
                                  static_cast<vellox::os::ProcessId>(child.pid()));
  std::vector<vellox::os::MemoryRegion> regions;
  if (!handle || !vellox::os::ListMemoryRegions(handle, regions)) {
    state.SkipWithError("cannot open the child's memory");
    return;
  }
  const corvane::TagPattern pattern({"Ann", "Bob"});
  const Address from = child.memory();
  const Address to = from + kMemory;
  const auto read = [&handle](Address at, void* into, std::size_t size) {
    return vellox::os::ReadMemoryBlock(handle, at, into, size);
  };
  std::uint64_t hits = 0;
  const auto part = static_cast<std::size_t>(state.range(0));
  const auto ours = [&] {
    hits = corvane::search_tags(pattern, regions, from, to, read, {}, part).hit_count;
  };
  std::vector<std::uint8_t> buffer(part);
  const auto floor = [&] {
    for (const vellox::os::MemoryRegion& region : regions) {
      for (Address at = std::max(region.start, from); at < std::min(region.end, to); at += part) {
        const std::size_t size = std::min<Address>(part, std::min(region.end, to) - at);
        iovec local{buffer.data(), size};
        iovec remote{reinterpret_cast<void*>(static_cast<std::uintptr_t>(at)), size};
        benchmark::DoNotOptimize(::process_vm_readv(child.pid(), &local, 1, &remote, 1, 0));
      }
    }
  };
  // The first search alone, so that the peak it reaches is its own.
  reset_peak();
  const long before = status_kib("VmRSS");
  ours();
  state.counters["extra_peak_bytes"] = static_cast<double>(status_kib("VmHWM") - before) * 1024;
  if (hits != 1) state.SkipWithError("the table was not found once");
  in_turns(state, ours, floor);
  state.counters["ours_bytes_per_s"] = static_cast<double>(kMemory) / state.counters["ours_s"];
}
// The size of the parts read at once: corvane-cli find's, and a quarter of it.
BENCHMARK(BM_FindAgainstBareReads)
    ->Arg(std::int64_t{1} << 20)
    ->Arg(std::int64_t{256} << 10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
