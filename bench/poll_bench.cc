// What Corvane's own work costs, each figure beside its floor (the bare system calls that
// do the same work), in one program so that they run interleaved on the same machine:
// the search while no emulator runs, the poll while one is attached, a name write, and
// reading a configuration of 500 ROM sections. scripts/bench.sh prints the ratios.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/pidfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "Vellox/Vellox.h"
#include "config/settings.h"
#include "emulator.h"
#include "population.h"
#include "standin.h"
#include "status.h"
#include "temp_dir.h"

namespace {

using corvane::bench::bare_search;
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
  // Time per process listed: the figure that is compared across population sizes.
  state.counters["per_process"] = benchmark::Counter(
      static_cast<double>(processes),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void search_missing() {
  vellox::Vellox search;
  try {
    search.get_process_by_name(kMissing);
  } catch (const vellox::VelloxError&) {
  }
}

// Runs `step` once per iteration after sleeping interval(), timing only the step: the
// cost of a search whose caches went cold in between, as in the window.
template <typename Step>
void every_interval(benchmark::State& state, Step step) {
  for (auto _ : state) {
    std::this_thread::sleep_for(interval());
    const auto start = std::chrono::steady_clock::now();
    step();
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

void Search(benchmark::State& state) {
  const std::size_t processes = population(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) search_missing();
  report_processes(state, processes);
}
void Search_Floor(benchmark::State& state) {
  const std::size_t processes = population(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(bare_search(kMissing));
  report_processes(state, processes);
}
BENCHMARK(Search)->Arg(300)->Arg(1000)->Arg(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(Search_Floor)->Arg(300)->Arg(1000)->Arg(3000)->Unit(benchmark::kMicrosecond);

void SearchEverySecond(benchmark::State& state) {
  const std::size_t processes = population(static_cast<std::size_t>(state.range(0)));
  every_interval(state, search_missing);
  report_processes(state, processes);
}
void SearchEverySecond_Floor(benchmark::State& state) {
  const std::size_t processes = population(static_cast<std::size_t>(state.range(0)));
  every_interval(state, [] { benchmark::DoNotOptimize(bare_search(kMissing)); });
  report_processes(state, processes);
}
// The populations a search is timed at, each search after a pause, as the window polls.
void EverySecondAtEachPopulation(benchmark::internal::Benchmark* bench) {
  bench->Arg(300)->Arg(1000)->Arg(3000)->UseManualTime()->Iterations(5);
  bench->Unit(benchmark::kMicrosecond);
}
BENCHMARK(SearchEverySecond)->Apply(EverySecondAtEachPopulation);
BENCHMARK(SearchEverySecond_Floor)->Apply(EverySecondAtEachPopulation);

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

void AttachedPoll(benchmark::State& state) {
  Attached attached;
  for (auto _ : state) benchmark::DoNotOptimize(corvane::read_status(attached.emulator));
}
void AttachedPoll_Floor(benchmark::State& state) {
  const AttachedFloor floor;
  for (auto _ : state) benchmark::DoNotOptimize(floor.poll());
}
BENCHMARK(AttachedPoll);
BENCHMARK(AttachedPoll_Floor);

void AttachedPollEverySecond(benchmark::State& state) {
  Attached attached;
  every_interval(state, [&] { benchmark::DoNotOptimize(corvane::read_status(attached.emulator)); });
}
void AttachedPollEverySecond_Floor(benchmark::State& state) {
  const AttachedFloor floor;
  every_interval(state, [&] { benchmark::DoNotOptimize(floor.poll()); });
}
BENCHMARK(AttachedPollEverySecond)->UseManualTime()->Iterations(5);
BENCHMARK(AttachedPollEverySecond_Floor)->UseManualTime()->Iterations(5);

// A name write: the check words read again (8 bytes), the memory base (4), the 20 bytes
// written and read back, each byte one call. The floor makes the same 52 calls bare.
void WriteName(benchmark::State& state) {
  Attached attached;
  for (auto _ : state) benchmark::DoNotOptimize(attached.emulator.write_name(16, "Player One"));
}
void WriteName_Floor(benchmark::State& state) {
  const AttachedFloor floor;
  const Standin& s = floor.standin;
  const std::uint64_t tags = s.memory_base() + s.tags_offset() + std::uint64_t{60} * 16;
  for (auto _ : state) {
    std::uint8_t byte = 0;
    for (const std::uint64_t offset : {s.crc1_offset(), s.crc2_offset(), s.base_offset()}) {
      for (int i = 0; i < 4; ++i) {
        benchmark::DoNotOptimize(
            ::pread(floor.mem, &byte, 1, static_cast<off_t>(s.module_base() + offset + i)));
      }
    }
    for (int i = 0; i < 20; ++i) {
      benchmark::DoNotOptimize(::pwrite(floor.mem, &byte, 1, static_cast<off_t>(tags + i)));
    }
    for (int i = 0; i < 20; ++i) {
      benchmark::DoNotOptimize(::pread(floor.mem, &byte, 1, static_cast<off_t>(tags + i)));
    }
  }
}
BENCHMARK(WriteName);
BENCHMARK(WriteName_Floor);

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
