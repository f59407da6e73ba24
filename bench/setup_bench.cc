// corvane-cli setup's costs against a stand-in emulator laid out as a real one
// (quorrix-standin --layout realistic) with 512 MiB of emulated memory: its two searches,
// each timed in turns (in_turns.h) with bare process_vm_readv calls over the same bytes, and
// one whole setup with the user's part (restarting the emulator, loading the other game)
// done between the timed steps.
#include <benchmark/benchmark.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Vellox/memory_regions.h"
#include "Vellox/platform.h"
#include "emulator/emulator.h"
#include "emulator/pointer_search.h"
#include "emulator/setup.h"
#include "emulator/tag_search.h"
#include "in_turns.h"
#include "standin.h"

namespace {

using corvane::Address;
using corvane::Emulator;
using corvane::GameSetup;
using corvane::SetupEnd;
using corvane::SetupRequest;
using corvane::bench::in_turns;
using corvane::testing::Standin;
using corvane::testing::StandinOptions;
using vellox::os::MemoryRegion;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kPart = std::size_t{1} << 20;  // as search_tags reads by default

// The stand-in every figure runs, under a name of this run's own so that no other
// emulator is taken for it.
StandinOptions realistic_standin() {
  StandinOptions options;
  options.program_name = "corvane-setup-bench-" + std::to_string(::getpid());
  options.extra_args = {"--layout", "realistic", "--memory-size", "512M",
                        "--name",   "Ann",       "--name",        "Bob"};
  // Filling 512 MiB takes seconds on a loaded machine.
  options.start_timeout = std::chrono::seconds(120);
  return options;
}

// The stand-in attached as setup attaches it: by the name of its executable.
struct AttachedStandin {
  StandinOptions options = realistic_standin();
  Standin standin{options};
  Emulator emulator{{{"name", options.program_name}}, {}};
  std::vector<MemoryRegion> regions;

  // False when the stand-in cannot be attached or its mappings listed.
  bool attach() {
    return emulator.process_is_running() &&
           vellox::os::ListMemoryRegions(emulator.proc->handle, regions);
  }
  corvane::MemoryReader reader() const {
    return [this](Address at, void* into, std::size_t size) {
      return vellox::os::ReadMemoryBlock(emulator.proc->handle, at, into, size);
    };
  }
  // Every image's writable data, as setup lists it for its pointer search.
  std::vector<corvane::ImageData> images() const {
    const auto size = [this](Address base) { return emulator.proc->image_size(base); };
    return corvane::images_data(regions, vellox::os::ListModuleFiles(emulator.proc->handle), size);
  }
};

// The floor of a search: bare process_vm_readv calls over `regions`, `part` bytes at a
// time, into one buffer.
void bare_reads(pid_t pid, const std::vector<MemoryRegion>& regions, std::vector<char>& buffer,
                std::size_t part) {
  for (const MemoryRegion& region : regions) {
    for (Address at = region.start; at < region.end; at += part) {
      const std::size_t size = std::min<Address>(part, region.end - at);
      if (buffer.size() < size) buffer.resize(size);
      iovec local{buffer.data(), size};
      // NOLINTNEXTLINE(performance-no-int-to-ptr): an address in the other process
      iovec remote{reinterpret_cast<void*>(static_cast<std::uintptr_t>(at)), size};
      benchmark::DoNotOptimize(::process_vm_readv(pid, &local, 1, &remote, 1, 0));
    }
  }
}

// Sets the rates of a search that read `bytes` each time, ours and the floor's, and
// SetBytesProcessed to both together (each iteration reads the bytes twice).
void set_rates(benchmark::State& state, std::uint64_t bytes) {
  state.counters["bytes"] = static_cast<double>(bytes);
  if (state.counters.contains("ours_s")) {
    state.counters["ours_bytes_per_s"] = static_cast<double>(bytes) / state.counters["ours_s"];
    state.counters["floor_bytes_per_s"] = static_cast<double>(bytes) / state.counters["floor_s"];
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(2 * bytes) * state.iterations());
}

// The table search setup runs first: search_tags over all the memory the emulator may
// read and write.
void TableSearch(benchmark::State& state) {
  AttachedStandin attached;
  if (!attached.attach()) return state.SkipWithError("cannot attach the stand-in");
  const corvane::TagPattern pattern({"Ann", "Bob"});
  const std::vector<MemoryRegion> memory = corvane::emulated_memory(attached.regions);
  const corvane::MemoryReader read = attached.reader();
  corvane::TagSearchReport report;
  std::vector<char> buffer;
  in_turns(
      state,
      [&] { report = corvane::search_tags(pattern, memory, 0, vellox::os::kMaxAddress, read); },
      [&] { bare_reads(attached.standin.pid(), memory, buffer, kPart); });
  if (report.hit_count == 0) return state.SkipWithError("the names were not found");
  state.counters["tables"] = static_cast<double>(report.hit_count);
  set_rates(state, report.bytes_searched);
}
BENCHMARK(TableSearch)->UseManualTime()->Unit(benchmark::kMillisecond);

// The pointer search that follows: every image's data searched for values that point at
// or below the tables found; against bare reads of the same data, a region at a time as
// the search reads it.
void PointerSearch(benchmark::State& state) {
  AttachedStandin attached;
  if (!attached.attach()) return state.SkipWithError("cannot attach the stand-in");
  const corvane::MemoryReader read = attached.reader();
  const std::vector<Address> tables =
      corvane::search_tags(corvane::TagPattern({"Ann", "Bob"}),
                           corvane::emulated_memory(attached.regions), 0, vellox::os::kMaxAddress,
                           read)
          .hits;
  const std::size_t pointer_size = attached.standin.pointer_size();
  const std::vector<corvane::ImageData> images = attached.images();
  std::vector<MemoryRegion> data;
  for (const corvane::ImageData& image : images) {
    data.insert(data.end(), image.data.begin(), image.data.end());
  }
  corvane::PointerSearchReport report;
  std::vector<char> buffer;
  in_turns(
      state,
      [&] {
        report = corvane::find_pointer_candidates(images, attached.regions, tables,
                                                  GameSetup::kDefaultSpan, pointer_size, read);
      },
      [&] { bare_reads(attached.standin.pid(), data, buffer, vellox::os::kMaxAddress); });
  if (report.count == 0) return state.SkipWithError("no candidate for the memory pointer");
  state.counters["candidates"] = static_cast<double>(report.count);
  state.counters["images"] = static_cast<double>(images.size());
  set_rates(state, report.bytes_read);
}
BENCHMARK(PointerSearch)->UseManualTime()->Unit(benchmark::kMillisecond);

// CPU seconds this process has used so far.
double cpu_seconds() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// One whole setup, the restart and the game changes done by the benchmark between the
// steps and left out of the time. Counters: each step's seconds; "waits_s", the waiting
// that setup's check-word snapshots do by design (a second at each of the three steps
// that take them); "setup_s" all the steps and "working_s" the
// same without those waits; "cpu_s" the CPU time of the steps.
void WholeSetup(benchmark::State& state) {
  const StandinOptions options = realistic_standin();
  for ([[maybe_unused]] auto _ : state) {
    auto standin = std::make_unique<Standin>(options);
    GameSetup setup({{"name", options.program_name}}, {"Ann", "Bob"});
    std::vector<double> steps;
    double cpu = 0;
    const auto timed = [&](auto step) {
      const double cpu_before = cpu_seconds();
      const auto start = Clock::now();
      step();
      steps.push_back(std::chrono::duration<double>(Clock::now() - start).count());
      cpu += cpu_seconds() - cpu_before;
    };
    timed([&] { setup.start(); });
    std::size_t snapshots = 0;
    while (setup.end() == SetupEnd::kRunning) {
      switch (setup.request()) {
        case SetupRequest::kRestartSameGame:
          standin.reset();
          standin = std::make_unique<Standin>(options);
          break;
        case SetupRequest::kLoadAnotherGame:
        case SetupRequest::kFirstGameAgain:
          standin->switch_rom();
          break;
        case SetupRequest::kNone:
          break;
      }
      const SetupRequest asked = setup.request();
      timed([&] { setup.proceed(); });
      // A step that went on took a snapshot of the images that hold the candidates left,
      // all of them in the same three looks; all but the one after the restart that found
      // none stayed.
      const bool went_on = setup.request() != asked;
      if (went_on && (asked != SetupRequest::kRestartSameGame ||
                      setup.request() == SetupRequest::kLoadAnotherGame)) {
        ++snapshots;
      }
    }
    if (setup.end() != SetupEnd::kComplete) {
      std::string why;
      for (const std::string& line : setup.report()) why += line + " ";
      return state.SkipWithError(("setup did not complete: " + why).c_str());
    }
    double total = 0;
    for (const double step : steps) total += step;
    state.SetIterationTime(total);
    const char* const names[] = {"start_s", "after_restart_s", "after_another_game_s",
                                 "after_first_again_s"};
    for (std::size_t i = 0; i < steps.size() && i < std::size(names); ++i) {
      state.counters[names[i]] = steps[i];
    }
    const auto waits = static_cast<double>(snapshots);  // a second each
    state.counters["steps"] = static_cast<double>(steps.size());
    state.counters["waits_s"] = waits;
    state.counters["setup_s"] = total;
    state.counters["working_s"] = total - waits;
    state.counters["cpu_s"] = cpu;
  }
}
BENCHMARK(WholeSetup)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
