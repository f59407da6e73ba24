// What Corvane's own work costs, each figure beside its floor (the bare system calls that
// do the same work), the two timed in turns (in_turns.h): the search while no emulator
// runs, the poll while one is attached, a name write; and reading a configuration of 500
// ROM sections beside reading the file's bytes. scripts/bench.sh prints the ratios.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/pidfd.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Vellox/Vellox.h"
#include "Vellox/process_hold.h"
#include "config/settings.h"
#include "emulator/emulator.h"
#include "emulator/status.h"
#include "in_turns.h"
#include "population.h"
#include "standin.h"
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

// The bare calls that take a writer's turn at the stand-in and give it back: its start
// time from "stat", an abstract-namespace socket bound and closed.
struct BareTurn {
  explicit BareTurn(const Standin& standin)
      : stat("/proc/" + std::to_string(standin.pid()) + "/stat"),
        name("corvane-bench-turn/" + std::to_string(standin.pid())) {}

  int take() const {
    char text[1024];
    const int stat_fd = ::open(stat.c_str(), O_RDONLY | O_CLOEXEC);
    benchmark::DoNotOptimize(::read(stat_fd, text, sizeof(text)));
    ::close(stat_fd);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    benchmark::DoNotOptimize(::bind(socket, reinterpret_cast<const sockaddr*>(&address),
                                    static_cast<socklen_t>(sizeof(sa_family_t) + 1 + name.size())));
    return socket;
  }

  std::string stat;
  std::string name;
};

// The bare calls that hold every thread of the stand-in and let them go: its task
// folder listed twice (the second listing finds nothing new), each thread seized,
// interrupted and waited for, then detached.
struct BareHold {
  explicit BareHold(const Standin& standin)
      : task("/proc/" + std::to_string(standin.pid()) + "/task") {}

  std::vector<pid_t> hold() const {
    std::vector<pid_t> threads;
    for (int listing = 0; listing < 2; ++listing) {
      DIR* dir = ::opendir(task.c_str());
      while (const dirent* entry = ::readdir(dir)) {
        const pid_t tid = std::atoi(entry->d_name);
        if (tid <= 0 || listing == 1) continue;
        ::ptrace(PTRACE_SEIZE, tid, nullptr, nullptr);
        ::ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr);
        int status = 0;
        ::waitpid(tid, &status, __WALL);
        threads.push_back(tid);
      }
      ::closedir(dir);
    }
    return threads;
  }

  static void let_go(const std::vector<pid_t>& threads) {
    for (const pid_t tid : threads) ::ptrace(PTRACE_DETACH, tid, nullptr, nullptr);
  }

  std::string task;
};

// Holding every thread of the stand-in and letting it go, nothing done between: what the
// hold alone adds to a write. The floor makes the bare calls.
void HoldAndLetGo(benchmark::State& state) {
  Attached attached;
  const AttachedFloor floor;
  const BareHold bare(floor.standin);
  in_turns(
      state, [&] { benchmark::DoNotOptimize(vellox::ProcessHold(attached.emulator.proc->handle)); },
      [&] { BareHold::let_go(bare.hold()); });
}
BENCHMARK(HoldAndLetGo)->UseManualTime();

// Taking the writer's turn at the stand-in and giving it back.
void WriterTurn(benchmark::State& state) {
  Attached attached;
  const AttachedFloor floor;
  const BareTurn bare(floor.standin);
  in_turns(
      state,
      [&] { benchmark::DoNotOptimize(vellox::os::WriterTurn(attached.emulator.proc->handle, 0)); },
      [&] { ::close(bare.take()); });
}
BENCHMARK(WriterTurn)->UseManualTime();

// A name write: the existence check, the writer's turn, the three ending signals held,
// the emulator held; inside the hold the existence check again, the check words (8
// bytes) and the memory base (as wide as the stand-in's pointers: 8 bytes here) read, the process's
// maps read up to the name field, the field's 20 old bytes in one read, the 20 bytes written in one
// call, the check words and memory base read again (a call per byte) and the 20 bytes read back in
// one read; then the emulator let go, the signals and the turn given back. The floor makes the same
// calls bare.
void WriteName(benchmark::State& state) {
  Attached attached;
  const AttachedFloor floor;
  const Standin& s = floor.standin;
  const BareTurn turn(s);
  const BareHold hold(s);
  const std::uint64_t tags = s.memory_base() + s.tags_offset() + std::uint64_t{60} * 16;
  const std::string maps = "/proc/" + std::to_string(s.pid()) + "/maps";
  const auto alive = [&] {
    pollfd exited{floor.pidfd, POLLIN, 0};
    benchmark::DoNotOptimize(::poll(&exited, 1, 0));
  };
  const auto read_words = [&] {
    std::uint8_t word[8];
    for (const std::uint64_t offset : {s.crc1_offset(), s.crc2_offset(), s.base_offset()}) {
      const std::size_t size = offset == s.base_offset() ? s.pointer_size() : 4;
      benchmark::DoNotOptimize(
          ::pread(floor.mem, word, size, static_cast<off_t>(s.module_base() + offset)));
    }
  };
  // Which image the process runs: 16 bytes read by id (their place is read once, at attach).
  const auto read_image_stamp = [&] {
    std::uint8_t stamp[16];
    iovec local{stamp, sizeof(stamp)};
    iovec remote{reinterpret_cast<void*>(  // NOLINT(performance-no-int-to-ptr)
                     static_cast<std::uintptr_t>(s.module_base())),
                 sizeof(stamp)};
    benchmark::DoNotOptimize(::process_vm_readv(s.pid(), &local, 1, &remote, 1, 0));
  };
  const auto read_field = [&] {
    std::uint8_t field[20];
    benchmark::DoNotOptimize(::pread(floor.mem, field, sizeof(field), static_cast<off_t>(tags)));
  };
  const auto bare_write = [&] {
    alive();
    const int socket = turn.take();
    struct sigaction held[3]{};
    struct sigaction ignoring {};
    ignoring.sa_handler = SIG_IGN;
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    for (int i = 0; i < 3; ++i) ::sigaction(signals[i], &ignoring, &held[i]);
    const std::vector<pid_t> threads = hold.hold();
    alive();
    read_image_stamp();
    read_words();
    // The stand-in's maps fit one part of 4 KiB, as Corvane reads them.
    const int maps_fd = ::open(maps.c_str(), O_RDONLY | O_CLOEXEC);
    char part[4096];
    benchmark::DoNotOptimize(::read(maps_fd, part, sizeof(part)));
    ::close(maps_fd);
    read_field();
    std::uint8_t name[20] = {};
    iovec local{name, sizeof(name)};
    // An address in the stand-in, never dereferenced here.
    iovec remote{reinterpret_cast<void*>(  // NOLINT(performance-no-int-to-ptr)
                     static_cast<std::uintptr_t>(tags)),
                 sizeof(name)};
    benchmark::DoNotOptimize(::process_vm_writev(s.pid(), &local, 1, &remote, 1, 0));
    read_words();
    read_field();
    BareHold::let_go(threads);
    for (int i = 0; i < 3; ++i) ::sigaction(signals[i], &held[i], nullptr);
    ::close(socket);
  };
  in_turns(
      state, [&] { benchmark::DoNotOptimize(attached.emulator.write_name(16, "Player One")); },
      bare_write);
}
BENCHMARK(WriteName)->UseManualTime();

// How long the emulator stands still during a name write, as its own threads see it:
// `standin` runs with more threads (--threads) that each wait 2 ms at a time and note the
// longest time they lost beyond that. 20 writes, 50 ms apart; "pause_ms" is the longest
// over all of them, "idle_ms" the same over as long a time without writes (the machine's
// noise).
void time_pauses(benchmark::State& state, Standin& standin) {
  TempDir dir;
  const corvane::Config config = corvane::load_config(dir.write_config(standin.ini_text()));
  corvane::Emulator emulator{config.process_config, config.supported_config};
  if (!emulator.rom_is_valid()) throw std::runtime_error("the stand-in was not attached");
  constexpr auto kApart = std::chrono::milliseconds(50);
  standin.longest_pause_us();
  std::this_thread::sleep_for(kApart * static_cast<int>(state.max_iterations));
  const long long idle_us = standin.longest_pause_us();
  for (auto _ : state) {
    std::this_thread::sleep_for(kApart);
    const auto started = std::chrono::steady_clock::now();
    if (emulator.write_name(16, "Player One") != corvane::WriteOutcome::kWritten) {
      state.SkipWithError("not written");
      break;
    }
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  }
  state.counters["pause_ms"] = static_cast<double>(standin.longest_pause_us()) / 1000;
  state.counters["idle_ms"] = static_cast<double>(idle_us) / 1000;
}

// With `threads` more threads.
void HoldPause(benchmark::State& state) {
  Standin standin({.program_name = "corvane-bench-emu",
                   .extra_args = {"--threads", std::to_string(state.range(0))}});
  time_pauses(state, standin);
}
BENCHMARK(HoldPause)->Arg(1)->Arg(64)->Arg(256)->Iterations(20)->UseManualTime()->Unit(
    benchmark::kMicrosecond);

// The pause of a write to an emulator with N more mappings, all listed before its memory,
// as HoldPause measures it (one waiting thread): what the hold learns of the field's
// pages must not grow with them. Where the kernel lacks PROCMAP_QUERY, the maps file is
// read up to the field's mapping instead, and the pause grows again.
void HoldPauseMappings(benchmark::State& state) {
  Standin standin({.program_name = "corvane-bench-emu",
                   .extra_args = {"--threads", "1", "--mappings", std::to_string(state.range(0))},
                   .start_timeout = std::chrono::seconds(30)});
  time_pauses(state, standin);
}
BENCHMARK(HoldPauseMappings)
    ->Arg(0)
    ->Arg(60000)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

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
