// What Corvane's own work costs, each figure beside its floor (the bare system calls that
// do the same work), the two timed in turns (in_turns.h): the search while no emulator
// runs, the poll while one is attached, a name write; and reading a configuration of 500
// ROM sections beside reading the file's bytes. scripts/bench.sh prints the ratios.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/pidfd.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "Vellox/Vellox.h"
#include "config/settings.h"
#include "emulator.h"
#include "in_turns.h"
#include "population.h"
#include "standin.h"
#include "status.h"
#include "temp_dir.h"

namespace {

using corvane::bench::bare_search;
using corvane::bench::in_turns;
using corvane::bench::population;
using corvane::testing::Standin;
using corvane::testing::TempDir;

constexpr const char* kMissing = "no-such-emulator";

// Pause between two searches of the once-a-second figures: CORVANE_BENCH_INTERVAL_MS,
// 1000 by default.
std::chrono::milliseconds interval() {
  const char* text = std::getenv("CORVANE_BENCH_INTERVAL_MS");
  return std::chrono::milliseconds(text != nullptr ? std::atoi(text) : 1000);
}

void report_processes(benchmark::State& state, std::size_t processes) {
  state.counters["processes"] = static_cast<double>(processes);
}

void search_missing() {
  vellox::Vellox search;
  try {
    search.get_process_by_name(kMissing);
  } catch (const vellox::VelloxError&) {
  }
}

void bare_search_missing() { benchmark::DoNotOptimize(bare_search(kMissing)); }

// The search for a name no process has, and its floor, in a tight loop.
void Search(benchmark::State& state) {
  const std::size_t processes = population(static_cast<std::size_t>(state.range(0)));
  in_turns(state, search_missing, bare_search_missing);
  report_processes(state, processes);
}
BENCHMARK(Search)->Arg(300)->Arg(1000)->Arg(3000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The same, each search after a pause, as the window polls: its caches have gone cold.
void SearchEverySecond(benchmark::State& state) {
  const std::size_t processes = population(static_cast<std::size_t>(state.range(0)));
  in_turns(state, search_missing, bare_search_missing, interval());
  report_processes(state, processes);
}
BENCHMARK(SearchEverySecond)
    ->Arg(300)
    ->Arg(1000)
    ->Arg(3000)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMicrosecond);

// An Emulator attached to a running stand-in, through the configuration it prints.
struct Attached {
  Standin standin{{.program_name = "corvane-bench-emu"}};
  TempDir dir;
  corvane::Config config = corvane::load_config(dir.write_config(standin.ini_text()));
  corvane::Emulator emulator{config.process_config, config.supported_config};

  Attached() {
    if (!emulator.process_is_running() || !emulator.rom_is_valid()) {
      throw std::runtime_error("the stand-in was not attached");
    }
  }
};

// The bare calls of an attached poll: one existence check through a held pidfd and the
// 8 single-byte reads of the two check words.
struct AttachedFloor {
  Standin standin{{.program_name = "corvane-bench-emu"}};
  int pidfd = ::pidfd_open(standin.pid(), 0);
  int mem = ::open(("/proc/" + std::to_string(standin.pid()) + "/mem").c_str(), O_RDWR | O_CLOEXEC);

  ~AttachedFloor() {
    ::close(pidfd);
    ::close(mem);
  }
  bool poll() const {
    pollfd exited{pidfd, POLLIN, 0};
    const bool running = ::poll(&exited, 1, 0) == 0;
    std::uint8_t byte = 0;
    for (const std::uint64_t offset : {standin.crc1_offset(), standin.crc2_offset()}) {
      for (int i = 0; i < 4; ++i) {
        benchmark::DoNotOptimize(
            ::pread(mem, &byte, 1, static_cast<off_t>(standin.module_base() + offset + i)));
      }
    }
    return running;
  }
};

// One status poll of the attached stand-in, and the bare calls it makes.
void AttachedPoll(benchmark::State& state) {
  Attached attached;
  const AttachedFloor floor;
  in_turns(
      state, [&] { benchmark::DoNotOptimize(corvane::read_status(attached.emulator)); },
      [&] { benchmark::DoNotOptimize(floor.poll()); });
}
BENCHMARK(AttachedPoll)->UseManualTime();

// The same, each poll after a pause, as the window polls.
void AttachedPollEverySecond(benchmark::State& state) {
  Attached attached;
  const AttachedFloor floor;
  in_turns(
      state, [&] { benchmark::DoNotOptimize(corvane::read_status(attached.emulator)); },
      [&] { benchmark::DoNotOptimize(floor.poll()); }, interval());
}
BENCHMARK(AttachedPollEverySecond)->UseManualTime()->Iterations(5);

// A name write: the existence check, the check words read again (8 bytes), the memory
// base (as wide as the stand-in's pointers: 8 bytes here), the process's maps read up to the name
// field, the field's 20 old bytes, the three ending signals held, the 20 bytes written and read
// back, each byte one call. The floor makes the same calls bare.
void WriteName(benchmark::State& state) {
  Attached attached;
  const AttachedFloor floor;
  const Standin& s = floor.standin;
  const std::uint64_t tags = s.memory_base() + s.tags_offset() + std::uint64_t{60} * 16;
  const std::string maps = "/proc/" + std::to_string(s.pid()) + "/maps";
  const auto bare_write = [&] {
    pollfd exited{floor.pidfd, POLLIN, 0};
    benchmark::DoNotOptimize(::poll(&exited, 1, 0));
    std::uint8_t byte = 0;
    for (const std::uint64_t offset : {s.crc1_offset(), s.crc2_offset(), s.base_offset()}) {
      const std::size_t size = offset == s.base_offset() ? s.pointer_size() : 4;
      for (std::size_t i = 0; i < size; ++i) {
        benchmark::DoNotOptimize(
            ::pread(floor.mem, &byte, 1, static_cast<off_t>(s.module_base() + offset + i)));
      }
    }
    // The stand-in's maps fit one part of 4 KiB, as Corvane reads them.
    const int maps_fd = ::open(maps.c_str(), O_RDONLY | O_CLOEXEC);
    char part[4096];
    benchmark::DoNotOptimize(::read(maps_fd, part, sizeof(part)));
    ::close(maps_fd);
    for (int i = 0; i < 20; ++i) {
      benchmark::DoNotOptimize(::pread(floor.mem, &byte, 1, static_cast<off_t>(tags + i)));
    }
    struct sigaction held[3]{};
    struct sigaction ignoring {};
    ignoring.sa_handler = SIG_IGN;
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    for (int i = 0; i < 3; ++i) ::sigaction(signals[i], &ignoring, &held[i]);
    for (int i = 0; i < 20; ++i) {
      benchmark::DoNotOptimize(::pwrite(floor.mem, &byte, 1, static_cast<off_t>(tags + i)));
    }
    for (int i = 0; i < 3; ++i) ::sigaction(signals[i], &held[i], nullptr);
    for (int i = 0; i < 20; ++i) {
      benchmark::DoNotOptimize(::pread(floor.mem, &byte, 1, static_cast<off_t>(tags + i)));
    }
  };
  in_turns(
      state, [&] { benchmark::DoNotOptimize(attached.emulator.write_name(16, "Player One")); },
      bare_write);
}
BENCHMARK(WriteName)->UseManualTime();

// A corvane.ini with 500 ROM sections; the floor reads the same file into memory.
std::string rom_sections(int count) {
  std::ostringstream ini;
  ini << "[process]\nname = emu.exe\nbase = 0x1A2B30\ncrc1 = 0x1A2B40\ncrc2 = 0x1A2B44\n";
  for (int i = 0; i < count; ++i) {
    char id[32];
    std::snprintf(id, sizeof id, "%08X-00FF00FF", 0x10000000 + i);
    ini << "\n[" << id << "]\nname = Game " << i << "\ntags = 0x8F000\n";
  }
  return ini.str();
}

void LoadConfig(benchmark::State& state) {
  const TempDir dir;
  const auto path = dir.write_config(rom_sections(500));
  for (auto _ : state) benchmark::DoNotOptimize(corvane::load_config(path));
}
void LoadConfig_Floor(benchmark::State& state) {
  const TempDir dir;
  const auto path = dir.write_config(rom_sections(500));
  for (auto _ : state) {
    std::ifstream file(path, std::ios::binary);
    benchmark::DoNotOptimize(std::string(std::istreambuf_iterator<char>(file), {}));
  }
}
BENCHMARK(LoadConfig)->Unit(benchmark::kMicrosecond);
BENCHMARK(LoadConfig_Floor)->Unit(benchmark::kMicrosecond);

}  // namespace
