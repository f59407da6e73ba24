// The emulator view against the stand-in, in situations only Linux lets a test stage:
// a pid namespace that hands out a chosen id, and a file-system identity that may name
// a process but not open its memory.
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/fsuid.h>
#include <sys/mount.h>
#include <sys/pidfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <thread>

#include "Vellox/platform.h"
#include "bounded_child.h"
#include "config/messages.h"
#include "emulator/outcome_text.h"
#include "emulator/status.h"
#include "pid_namespace.h"
#include "standin_emulator.h"

namespace corvane {
namespace {

using namespace emulator_test;

// A signal that ends the program comes while a name is being written: the name is
// written whole, and the signal then does what it would have done.
class SignalDuringAWrite : public ::testing::TestWithParam<int> {};

TEST_P(SignalDuringAWrite, WaitsUntilTheNameIsWrittenWhole) {
  const int signal = GetParam();
  Standin standin(options());
  Emulator emu = emulator_for(standin);
  ASSERT_TRUE(emu.rom_is_valid());
  ASSERT_TRUE(emu.write_name(player_tag(0), "OLDNAMEOLDNAMEOLDNAM") == WriteOutcome::kWritten);
  emu.after_each_byte = [signal](std::size_t written) {
    // While the emulator is held, before the name is written.
    if (written == 0) ::kill(::getpid(), signal);
  };

  // The write runs in a child of this test, which the signal ends.
  EXPECT_EXIT(emu.write_name(player_tag(0), "newnamenewnamenewnam"),
              ::testing::KilledBySignal(signal), "");

  EXPECT_EQ(emu.read_name(player_tag(0)), "newnamenewnamenewnam");
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringAWrite, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& test) { return std::string(::sigabbrev_np(test.param)); });

// An emulator that cannot be held still gets nothing written and is let go at once:
// here another tracer, a thread of this test, already holds its main thread.
TEST(EmulatorProcess, AnEmulatorThatCannotBeHeldGetsNothingWritten) {
  Standin standin(options());
  Emulator emu = emulator_for(standin);
  ASSERT_TRUE(emu.rom_is_valid());
  const auto memory = [&] {
    return standin.read_memory(standin.memory_base(), Standin::kMemorySize);
  };
  const Bytes before = memory();
  std::promise<vellox::os::HeldThread::State> held;
  std::promise<void> let_go;
  std::thread tracer([&] {
    vellox::os::HeldThread main_thread(emu.proc->handle,
                                       static_cast<vellox::os::ThreadId>(standin.pid()));
    while (main_thread.check() == vellox::os::HeldThread::State::kStopping) {
      std::this_thread::yield();
    }
    held.set_value(main_thread.state());
    let_go.get_future().wait();
  });
  const bool tracing = held.get_future().get() == vellox::os::HeldThread::State::kHeld;

  const WriteOutcome outcome = emu.write_name(player_tag(0), "Ann");
  let_go.set_value();
  tracer.join();

  ASSERT_TRUE(tracing);
  EXPECT_EQ(outcome, WriteOutcome::kNotHeld);
  EXPECT_EQ(memory(), before);
  // It runs again: it sees a name put into its table.
  EXPECT_EQ(emu.write_name(player_tag(0), "Ann"), WriteOutcome::kWritten);
  EXPECT_TRUE(standin.wait_for_tag(player_tag(0), "Ann", std::chrono::seconds(5)));
}

// The whole memory of the stand-in's emulated memory, read independently of Corvane.
Bytes emulated_memory(const Standin& standin) {
  return standin.read_memory(standin.memory_base(), Standin::kMemorySize);
}

// The one-letter states of the stand-in's threads now ("t": stopped by a tracer).
std::string thread_states(int pid) {
  std::string states;
  const std::string task = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& thread : std::filesystem::directory_iterator(task)) {
    std::ifstream stat(thread.path() / "stat");
    const std::string line((std::istreambuf_iterator<char>(stat)), {});
    const std::size_t comm_end = line.rfind(") ");
    if (comm_end != std::string::npos && comm_end + 2 < line.size()) states += line[comm_end + 2];
  }
  return states;
}

// Whether the stand-in's main thread runs: it sees a name put into its table from outside.
bool runs_on(Standin& standin) {
  return standin.write_memory(standin.memory_base() + standin.tags_offset() + 60 * 17,
                              {0, 0, 'o', 'B'}) &&
         standin.wait_for_tag(17, "Bo", std::chrono::seconds(5));
}

// A thread waiting in vfork for its child stops only when the child ends: the hold gives
// up in a fraction of a second instead of waiting for it, writes nothing, and every
// thread goes on, including the one that stops later, long after the write returned.
TEST(EmulatorProcess, AThreadBusyInTheSystemEndsTheHoldInTime) {
  StandinOptions busy = options();
  busy.extra_args = {"--vfork-sleep", "1500"};
  Standin standin(busy);
  Emulator emu = emulator_for(standin);
  ASSERT_TRUE(emu.rom_is_valid());
  const Bytes before = emulated_memory(standin);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the child sleeps by now

  const auto started = std::chrono::steady_clock::now();
  const WriteOutcome outcome = emu.write_name(player_tag(0), "Ann");
  const auto took = std::chrono::steady_clock::now() - started;

  EXPECT_EQ(outcome, WriteOutcome::kNotHeldInTime);
  EXPECT_LT(took, std::chrono::seconds(1)) << "waited for the child";
  EXPECT_EQ(emulated_memory(standin), before);
  EXPECT_TRUE(runs_on(standin));
  // Once the child has ended, the thread that waited for it is not left stopped.
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  EXPECT_EQ(thread_states(standin.pid()).find('t'), std::string::npos)
      << thread_states(standin.pid());
}

// An emulator whose first thread ended (pthread_exit) while its others run on still runs:
// the rows show it and its game, the hold holds the threads that run, and the name lands
// through one of them.
TEST(EmulatorProcess, AnEmulatorWhoseFirstThreadEndedRunsAndIsWritten) {
  StandinOptions leaderless = options();
  leaderless.extra_args = {"--main-thread", "exits", "--threads", "2"};
  Standin standin(leaderless);
  Emulator emu = emulator_for(standin);

  const StatusRows rows = read_status(emu);
  EXPECT_EQ(rows.emulator, "Found. \"" + image_name(private_name()) + "\" (" +
                               std::to_string(standin.pid()) + ")");
  EXPECT_EQ(rows.game_rom, "Supported. \"Stand-in ROM\"");
  EXPECT_EQ(emu.write_name(player_tag(0), "Ann"), WriteOutcome::kWritten);
  EXPECT_TRUE(standin.wait_for_tag(player_tag(0), "Ann", std::chrono::seconds(5)));
  EXPECT_EQ(thread_states(standin.pid()).find('t'), std::string::npos)
      << thread_states(standin.pid());
}

// Whether this CPU has memory protection keys and the system turned them on.
bool cpu_has_protection_keys() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  for (std::string line; std::getline(cpuinfo, line);) {
    if (line.starts_with("flags")) return (line + " ").find(" ospke ") != std::string::npos;
  }
  return false;
}

// A way an emulator keeps its own threads from writing memory whose mapping says "rw",
// and why this machine cannot stage it, if it cannot.
struct WriteGuardCase {
  const char* name;
  const char* option;
  std::string (*why_not)();
};

class GuardedMemory : public ::testing::TestWithParam<WriteGuardCase> {};

// Memory that the emulator itself could not write is "not in memory the emulator can
// write": nothing written, at once, and none of its threads left stopped. Written
// through, the protection key's would have said "name written."; the fault handler's
// would have waited for good with every thread of the emulator stopped.
TEST_P(GuardedMemory, GetsNothingWrittenAndTheEmulatorGoesOn) {
  if (const std::string why = GetParam().why_not(); !why.empty()) GTEST_SKIP() << why;
  StandinOptions guarded = options();
  guarded.extra_args = {"--write-guard", GetParam().option, "--threads", "2"};
  Standin standin(guarded);
  Emulator emu = emulator_for(standin);
  ASSERT_TRUE(emu.rom_is_valid());
  const Bytes before = emulated_memory(standin);

  const auto started = std::chrono::steady_clock::now();
  const WriteOutcome outcome = emu.write_name(player_tag(0), "Ann");
  const auto took = std::chrono::steady_clock::now() - started;

  EXPECT_EQ(outcome, WriteOutcome::kNotWritable);
  EXPECT_LT(took, std::chrono::seconds(1));
  EXPECT_EQ(emulated_memory(standin), before);
  EXPECT_EQ(thread_states(standin.pid()).find('t'), std::string::npos)
      << thread_states(standin.pid());
}

INSTANTIATE_TEST_SUITE_P(
    Guards, GuardedMemory,
    ::testing::Values(WriteGuardCase{"ProtectionKey", "pkey",
                                     [] {
                                       return cpu_has_protection_keys()
                                                  ? std::string()
                                                  : std::string(
                                                        "this CPU has no memory protection keys "
                                                        "(no pku and ospke in /proc/cpuinfo)");
                                     }},
                      WriteGuardCase{"UnansweredFaultHandler", "uffd-wp",
                                     [] {
                                       return ::geteuid() == 0
                                                  ? std::string()
                                                  : std::string(
                                                        "userfaultfd needs root or cap_sys_ptrace "
                                                        "where vm.unprivileged_userfaultfd is 0");
                                     }}),
    [](const auto& test) { return std::string(test.param.name); });

// Ctrl-C or a SIGTERM while the hold is being taken ends Corvane at once, with nothing
// written and every thread of the emulator let go.
TEST_P(SignalDuringAWrite, WhileTheHoldIsTakenEndsItAtOnce) {
  const int signal = GetParam();
  StandinOptions busy = options();
  busy.extra_args = {"--vfork-sleep", "30000"};
  Standin standin(busy);
  Emulator emu = emulator_for(standin);
  ASSERT_TRUE(emu.rom_is_valid());
  const Bytes before = emulated_memory(standin);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));

  const auto started = std::chrono::steady_clock::now();
  EXPECT_EXIT(
      {
        std::thread([signal] {
          std::this_thread::sleep_for(std::chrono::milliseconds(30));
          ::kill(::getpid(), signal);
        }).detach();
        emu.write_name(player_tag(0), "Ann");
        std::_Exit(0);
      },
      ::testing::KilledBySignal(signal), "");
  const auto took = std::chrono::steady_clock::now() - started;

  EXPECT_LT(took, std::chrono::seconds(2));
  EXPECT_EQ(emulated_memory(standin), before);
  EXPECT_TRUE(runs_on(standin));
}

// Threads that each start a successor and end: a thread that ends while it is being held
// is gone, not a refusal.
TEST(EmulatorProcess, ThreadsThatEndWhileHeldAreNoRefusal) {
  StandinOptions churning = options();
  churning.extra_args = {"--thread-chains", "4"};
  Standin standin(churning);
  Emulator emu = emulator_for(standin);
  ASSERT_TRUE(emu.rom_is_valid());
  std::map<WriteOutcome, int> outcomes;
  for (int i = 0; i < 1000; ++i) ++outcomes[emu.write_name(player_tag(0), "Ann")];
  std::string seen;
  for (const auto& [outcome, count] : outcomes) {
    seen += describe_outcome(outcome, "Ann") + " x" + std::to_string(count) + "\n";
  }
  EXPECT_EQ(outcomes[WriteOutcome::kWritten], 1000) << seen;
}

// The emulator executes its own program again after Corvane attached: same id, same start
// time, a new layout. A write before the next poll goes nowhere; the poll attaches to the
// new image, and the next write lands in it. With a process that shares the old image's
// memory, that memory can still be read through what Corvane opened first.
class ExecutedAgain : public ::testing::TestWithParam<const char*> {};

TEST_P(ExecutedAgain, IsAttachedAfreshAndNothingIsWrittenWithOldAddresses) {
  StandinOptions again = options();
  again.extra_args = {"--on-exec", GetParam()};
  Standin standin(again);
  Emulator emu = emulator_for(standin);
  ASSERT_TRUE(emu.rom_is_valid());
  const std::uint64_t old_module = standin.module_base();
  ASSERT_TRUE(standin.execute_again());
  ASSERT_NE(standin.module_base(), old_module) << "no new layout to tell apart";
  const Bytes before = emulated_memory(standin);
  const Bytes data_before = standin.read_data_block();

  EXPECT_EQ(emu.write_name(player_tag(0), "Ann"), WriteOutcome::kImageReplaced);
  EXPECT_EQ(emulated_memory(standin), before);
  EXPECT_EQ(standin.read_data_block(), data_before);

  ASSERT_TRUE(emu.rom_is_valid());
  EXPECT_EQ(emu.module_base, standin.module_base());
  EXPECT_EQ(emu.write_name(player_tag(0), "Ann"), WriteOutcome::kWritten);
  EXPECT_TRUE(standin.wait_for_tag(player_tag(0), "Ann", std::chrono::seconds(5)));
}

INSTANTIATE_TEST_SUITE_P(Sharing, ExecutedAgain, ::testing::Values("alone", "shared"),
                         [](const auto& test) { return std::string(test.param); });

// The emulator ends and, before the next poll, a restarted one gets the same id. Staged
// in a private pid namespace, where the test picks the id of the next process.
TEST(EmulatorProcess, ARestartUnderTheSameIdIsAttachedAfresh) {
  const testing::NamespaceRun run = testing::run_in_pid_namespace([] {
    auto first = std::make_unique<Standin>(options());
    Emulator emu = emulator_for(*first);
    if (!emu.rom_is_valid()) return std::string("the first emulator was not attached");
    const int pid = first->pid();
    first.reset();
    if (!testing::give_next_process_id(pid)) return testing::skip("ns_last_pid not writable");
    const Standin second(options(0x11111111));
    if (second.pid() != pid) return std::string("the restart did not get the same id");

    if (!emu.process_is_running()) return std::string("the restart is not seen as running");
    emu.rom_is_valid();
    return testing::check(emu.exe == second.module_base(), "module base not read again") +
           testing::check(emu.crc1 == "11111111", "check word read as " + emu.crc1);
  });
  if (run.skipped) GTEST_SKIP() << run.message;
  EXPECT_TRUE(run.passed) << run.message;
}

// A process that is found but refuses memory access is not adopted. Staged for real:
// a child of this (root) test drops its file-system identity to "nobody", so it can still
// name the root-owned stand-in but may no longer open its memory.
TEST(EmulatorProcess, RefusedAttachIsNotAdopted) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to stage a refusal";
  Standin standin(options());
  Emulator emu = emulator_for(standin);

  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    ::setfsuid(65534);
    vellox::Vellox search;
    int code = 0;
    try {
      search.get_process_by_name(private_name());  // still found
    } catch (...) {
      code = 3;
    }
    if (code == 0 && emu.process_is_running()) code = 1;
    if (code == 0 && (emu.proc || emu.exe)) code = 2;
    ::_exit(code);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: reported running, 2: adopted, 3: not found";
  EXPECT_TRUE(emu.process_is_running()) << "with full rights the same emulator attaches";
}

// Only the system's refusal means "not running": a search that runs out of memory knows
// nothing of the emulator, and the poll says so rather than "Not Found.". The name is
// made before the child, whose cap leaves no room for the search's copy of it.
TEST(EmulatorProcess, RunningOutOfMemoryInTheSearchIsNotNotRunning) {
  if (!testing::address_space_cap_available()) GTEST_SKIP() << "no memory cap in this build";
  Emulator emu({{"name", std::string(std::size_t{48} << 20, 'e')}}, {});
  testing::ChildLimits limits;
  limits.extra_address_space = std::size_t{32} << 20;
  const testing::ChildResult child = testing::run_in_child(
      [&emu]() -> std::string {
        try {
          return emu.process_is_running() ? "running" : "not running";
        } catch (const std::bad_alloc&) {
        }
        const StatusRows rows = read_status(emu);
        return rows.failure ? check_error_message(*rows.failure) : rows.emulator;
      },
      limits);
  EXPECT_EQ(child.output,
            "An error occurred when checking the emulator:\n\nType: OutOfMemory\nMessage:()")
      << child.ending;
}

// No stranger can keep a writer's turn from Corvane. A process of another user, which
// may see the emulator but not write it, claims everything it can reach that a turn
// could be made of (the abstract socket name after the emulator's id and start time, a
// lock on a pidfd of it, a lock on its memory file) and holds on: the write still gets
// its turn and lands.
TEST(WriterTurn, AStrangerCannotKeepIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  Standin standin(options());
  Emulator emu = emulator_for(standin);
  ASSERT_TRUE(emu.rom_is_valid());
  const std::string proc = "/proc/" + std::to_string(standin.pid());
  std::string stat;
  std::getline(std::ifstream(proc + "/stat"), stat);
  std::istringstream fields(stat.substr(stat.rfind(") ") + 2));
  std::string start_time;
  for (int field = 3; field <= 22; ++field) fields >> start_time;  // 22: the start time
  const std::string name = "corvane-writer/" + std::to_string(standin.pid()) + "/" + start_time;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);

  const pid_t stranger = ::fork();
  ASSERT_NE(stranger, -1);
  if (stranger == 0) {
    ::close(ready[0]);
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(1);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const char bound =
        ::bind(socket, reinterpret_cast<const sockaddr*>(&address),
               static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size())) == 0
            ? 'b'
            : '-';
    const int mem = ::open((proc + "/mem").c_str(), O_RDONLY);
    const char locked = mem >= 0 && ::flock(mem, LOCK_EX | LOCK_NB) == 0 ? 'l' : '-';
    const int pidfd = ::pidfd_open(standin.pid(), 0);
    const char pinned = pidfd >= 0 && ::flock(pidfd, LOCK_EX | LOCK_NB) == 0 ? 'p' : '-';
    const char claimed[] = {bound, locked, pinned};
    (void)!::write(ready[1], claimed, sizeof claimed);
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char claimed[3] = {};
  const bool told = ::read(ready[0], claimed, sizeof claimed) == sizeof claimed;
  ::close(ready[0]);

  const WriteOutcome outcome = emu.write_name(player_tag(0), "Ann");
  ::kill(stranger, SIGKILL);
  ::waitpid(stranger, nullptr, 0);

  ASSERT_TRUE(told);
  EXPECT_EQ(claimed[0], 'b') << "the stranger could not even bind the socket name";
  EXPECT_EQ(claimed[1], '-') << "the stranger locked the emulator's memory file";
  EXPECT_EQ(claimed[2], 'p') << "the stranger could not even lock a pidfd of the emulator";
  EXPECT_EQ(outcome, WriteOutcome::kWritten);
  EXPECT_TRUE(standin.wait_for_tag(player_tag(0), "Ann", std::chrono::seconds(5)));
}

// A writer that sees the emulator through another mount of /proc, as in a container that
// shares the pid namespace, takes the same turn: while it holds it, a write here waits,
// names it and writes nothing; once it has gone, the write lands.
TEST(WriterTurn, IsOneWhicheverMountOfProcAWriterSees) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount /proc in a mount namespace of its own";
  Standin standin(options());
  Emulator emu = emulator_for(standin);
  ASSERT_TRUE(emu.rom_is_valid());
  const auto pid = static_cast<vellox::os::ProcessId>(standin.pid());
  const std::string mem = "/proc/" + std::to_string(pid) + "/mem";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);

  const pid_t other = ::fork();
  ASSERT_NE(other, -1);
  if (other == 0) {
    ::close(ready[0]);
    struct stat here {};
    struct stat there {};
    char took = '-';  // '-': no second mount; 'm': another mount, no turn; 't': the turn
    if (::stat(mem.c_str(), &here) == 0 && ::unshare(CLONE_NEWNS) == 0 &&
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
        ::mount("proc", "/proc", "proc", 0, nullptr) == 0 && ::stat(mem.c_str(), &there) == 0 &&
        there.st_dev != here.st_dev) {
      const vellox::os::ProcessHandle query =
          vellox::os::OpenProcessById(vellox::os::kQueryInformation, pid);
      const vellox::os::ProcessHandle handle = vellox::os::OpenProcessAgain(
          query, vellox::os::kQueryInformation | vellox::os::kVmRead | vellox::os::kVmWrite);
      const vellox::os::WriterTurn turn(handle, 0);
      took = turn ? 't' : 'm';
      (void)!::write(ready[1], &took, 1);
      ::pause();
    }
    (void)!::write(ready[1], &took, 1);
    ::_exit(0);
  }
  ::close(ready[1]);
  char took = 0;
  const bool told = ::read(ready[0], &took, 1) == 1;
  ::close(ready[0]);

  const WriteOutcome while_held = emu.write_name(player_tag(0), "Ann");
  const std::optional<vellox::ProcessId> named = emu.other_writer;
  ::kill(other, SIGKILL);
  ::waitpid(other, nullptr, 0);
  const WriteOutcome after = emu.write_name(player_tag(0), "Bo");

  ASSERT_TRUE(told);
  ASSERT_EQ(took, 't') << "the other mount of /proc was not staged, or gave no turn";
  EXPECT_EQ(while_held, WriteOutcome::kAnotherWriter);
  EXPECT_EQ(named, std::optional<vellox::ProcessId>(static_cast<vellox::ProcessId>(other)));
  EXPECT_EQ(after, WriteOutcome::kWritten);
  EXPECT_TRUE(standin.wait_for_tag(player_tag(0), "Bo", std::chrono::seconds(5)));
}

}  // namespace
}  // namespace corvane
