// Whole-program figures, each beside its floor in the same program: corvane-cli status
// against a program that only searches; the window's start to its first frame and its
// peak memory against a Qt window of one label, these two timed in turns with their
// floors (in_turns.h); the window's CPU while it polls once a second against a program
// that searches once a second, run beside it. The window figures need an X display
// (scripts/bench.sh starts an Xvfb) and are skipped without one.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "in_turns.h"
#include "population.h"
#include "standin.h"
#include "temp_dir.h"

extern char** environ;

namespace {

using corvane::bench::in_turns;
using corvane::bench::population;
using corvane::bench::process_cpu_ns;
using corvane::testing::Standin;
using corvane::testing::TempDir;
using Clock = std::chrono::steady_clock;

const char* const kMissingIni =
    "[process]\nname = no-such-emulator\nbase = 0x10\ncrc1 = 0x14\ncrc2 = 0x18\n\n"
    "[0A1B2C3D-00FF00FF]\nname = Game\ntags = 0x1000\n";

// Starts `argv` with this program's environment, its output to /dev/null.
pid_t spawn(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int error = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error("cannot start " + argv[0]);
  return pid;
}

// Waits for `pid`; its peak resident memory in KiB.
long reap(pid_t pid) {
  rusage usage{};
  while (::wait4(pid, nullptr, 0, &usage) < 0 && errno == EINTR) {
  }
  return usage.ru_maxrss;
}

void run_to_end(const std::vector<std::string>& argv) { reap(spawn(argv)); }

// Ends benchmark `state` as skipped, for `why`, without running it.
void skip(benchmark::State& state, const char* why) {
  state.SkipWithError(why);
  for (auto _ : state) {
  }
}

// corvane-cli status with configuration `ini_text`, and a program that only searches, in
// turns, among `state.range(0)` processes.
void cli_status_in_turns(benchmark::State& state, const std::string& ini_text) {
  const std::size_t processes = population(static_cast<std::size_t>(state.range(0)));
  const TempDir dir;
  const std::string ini = dir.write_config(ini_text).string();
  in_turns(
      state,
      [&] {
        run_to_end({CORVANE_CLI_PATH, "status", "--config", ini});
      },
      [] { run_to_end({BARE_SEARCH_PATH}); });
  state.counters["processes"] = static_cast<double>(processes);
}

// Without an emulator: the search, why nothing was taken, and the names seen.
void CliStatus(benchmark::State& state) { cli_status_in_turns(state, kMissingIni); }
BENCHMARK(CliStatus)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond);

// With a stand-in emulator: the search, then the attachment and its reads.
void CliStatusAttached(benchmark::State& state) {
  const Standin standin({.program_name = "corvane-bench-emu"});
  cli_status_in_turns(state, standin.ini_text());
}
BENCHMARK(CliStatusAttached)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond);

// A copy of the window program in a folder of its own, beside the corvane.ini it reads.
struct WindowCopy {
  TempDir dir;
  std::string program = (dir.path() / "corvane").string();

  explicit WindowCopy(const std::string& ini) {
    std::filesystem::copy_file(CORVANE_WINDOW_PATH, program);
    dir.write_config(ini);
  }
};

// Starts `argv` on the display and waits until it has drawn into a window of its own:
// its first frame. Returns the time that took and ends the program, with its peak memory
// in `peak_kib`.
double first_frame(Display* display, const std::vector<std::string>& argv, long& peak_kib) {
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, True);  // drop what earlier runs left
  int damage_event = 0;
  int damage_error = 0;
  XDamageQueryExtension(display, &damage_event, &damage_error);
  const auto start = Clock::now();
  const pid_t pid = spawn(argv);
  std::vector<Damage> damages;
  double seconds = -1;
  while (seconds < 0) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == CreateNotify) {
      damages.push_back(XDamageCreate(display, event.xcreatewindow.window, XDamageReportNonEmpty));
    } else if (event.type == damage_event + XDamageNotify) {
      seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
  }
  ::kill(pid, SIGTERM);
  peak_kib = reap(pid);
  for (const Damage damage : damages) XDamageDestroy(display, damage);
  XSync(display, True);
  return seconds;
}

// Windows come and go while they are watched: a request about one that has gone fails,
// which is no reason to end the benchmark.
int ignore_x_error(Display* /*display*/, XErrorEvent* /*error*/) { return 0; }

// The window's start to its first frame, and a Qt window of one label's, in turns; with
// the mean peak memory of each.
void WindowStart(benchmark::State& state) {
  XSetErrorHandler(ignore_x_error);
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return skip(state, "no X display");
  const std::size_t processes = population(static_cast<std::size_t>(state.range(0)));
  const WindowCopy window(kMissingIni);
  double ours_kib = 0;
  double floor_kib = 0;
  const auto start = [display](const std::string& program, double& peak_sum) {
    long peak_kib = 0;
    const double seconds = first_frame(display, {program}, peak_kib);
    peak_sum += static_cast<double>(peak_kib);
    return seconds;
  };
  // Each start times itself up to the first frame: ending the program is not part of it.
  in_turns(
      state, [&] { return start(window.program, ours_kib); },
      [&] { return start(BARE_WINDOW_PATH, floor_kib); });
  XCloseDisplay(display);
  const auto iterations =
      static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["processes"] = static_cast<double>(processes);
  state.counters["peak_rss_kib"] = ours_kib / iterations;
  state.counters["floor_peak_rss_kib"] = floor_kib / iterations;
}
BENCHMARK(WindowStart)
    ->Arg(85)
    ->Arg(1000)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

// How long the CPU figures watch: CORVANE_BENCH_CPU_SECONDS, 60 by default.
double cpu_seconds() {
  const char* text = std::getenv("CORVANE_BENCH_CPU_SECONDS");
  return text != nullptr ? std::atof(text) : 60.0;
}

// The CPU share of one core that each of `pids` took over cpu_seconds(), once they had
// run 3 seconds, in percent.
std::vector<double> cpu_percent(const std::vector<pid_t>& pids) {
  std::this_thread::sleep_for(std::chrono::seconds(3));  // past start-up
  std::vector<long long> before;
  for (const pid_t pid : pids) before.push_back(process_cpu_ns(pid));
  const auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(cpu_seconds()));
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  std::vector<double> percent;
  for (std::size_t i = 0; i < pids.size(); ++i) {
    percent.push_back(100.0 * static_cast<double>(process_cpu_ns(pids[i]) - before[i]) / 1e9 /
                      wall);
  }
  return percent;
}

void end(pid_t pid) {
  ::kill(pid, SIGTERM);
  reap(pid);
}

// The CPU shares, as cpu_percent() gives them, of the window program `window` and of
// `beside`, started together and ended after the watch.
std::vector<double> cpu_side_by_side(const std::string& window,
                                     const std::vector<std::string>& beside) {
  const pid_t corvane = spawn({window});
  const pid_t other = spawn(beside);
  std::vector<double> percent = cpu_percent({corvane, other});
  end(corvane);
  end(other);
  return percent;
}

// The window and the bare search, both once a second, side by side over the same time.
void WindowCpuDetached(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) return skip(state, "no X display");
  const std::size_t processes = population(static_cast<std::size_t>(state.range(0)));
  const WindowCopy window(kMissingIni);
  for (auto _ : state) {
    const std::vector<double> percent =
        cpu_side_by_side(window.program, {BARE_SEARCH_PATH, "--every", "1000"});
    state.SetIterationTime(cpu_seconds());
    state.counters["cpu_pct"] = percent[0];
    state.counters["floor_cpu_pct"] = percent[1];
    state.counters["ratio"] = percent[0] / percent[1];
  }
  state.counters["processes"] = static_cast<double>(processes);
}
BENCHMARK(WindowCpuDetached)->Arg(1000)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// The window attached to a stand-in emulator, polling once a second, beside a bare Qt
// window that wakes as often and does nothing: the part of the figure that is the
// toolkit's, not the poll's.
void WindowCpuAttached(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) return skip(state, "no X display");
  const std::size_t processes = population(static_cast<std::size_t>(state.range(0)));
  const Standin standin({.program_name = "corvane-bench-emu"});
  const WindowCopy window(standin.ini_text());
  for (auto _ : state) {
    const std::vector<double> percent =
        cpu_side_by_side(window.program, {BARE_WINDOW_PATH, "--every", "1000"});
    state.SetIterationTime(cpu_seconds());
    state.counters["cpu_pct"] = percent[0];
    state.counters["idle_window_cpu_pct"] = percent[1];
  }
  state.counters["processes"] = static_cast<double>(processes);
}
BENCHMARK(WindowCpuAttached)->Arg(1000)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
