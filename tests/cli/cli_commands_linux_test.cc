// corvane-cli's commands, run in-process, in situations only Linux lets a test stage:
// files that are no regular files, a memory cap, and identities that may name a process
// but not open it.
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bounded_child.h"
#include "cli_as_nobody_linux.h"
#include "cli_run.h"
#include "emulator/emulator.h"
#include "versioned_library.h"

namespace corvane {
namespace {

using namespace cli_test;

// A file that cannot be read gives the usual message, then says why. Run in a bounded
// child: reading a FIFO or a device used to wait or grow forever.
struct UnreadableCase {
  const char* name;
  std::function<std::filesystem::path(const TempDir& dir)> make;
  std::string problem;
};

class CliUnreadableConfig : public ::testing::TestWithParam<UnreadableCase> {};

TEST_P(CliUnreadableConfig, GivesTheMessageAndWhy) {
  const TempDir dir;
  const std::string path = GetParam().make(dir).string();
  testing::ChildLimits bounded;
  bounded.extra_address_space = std::size_t{256} << 20;
  const testing::ChildResult child = testing::run_in_child(
      [&] {
        const Result r = run_cli({"config", "--config", path});
        return std::to_string(r.status) + "|" + r.out + "|" + r.err;
      },
      bounded);
  EXPECT_EQ(child.output, "1||An error occurred when reading the config '" + path +
                              "':\n\nType: MissingSection\nMessage:('process',)\n" + path + ": " +
                              GetParam().problem + "\n")
      << child.ending;
}

INSTANTIATE_TEST_SUITE_P(
    Files, CliUnreadableConfig,
    ::testing::Values(
        UnreadableCase{"Fifo",
                       [](const TempDir& d) {
                         auto path = d.path() / "corvane.ini";
                         if (mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
                         return path;
                       },
                       "not a regular file (FIFO)"},
        UnreadableCase{"EndlessDevice",
                       [](const TempDir&) { return std::filesystem::path("/dev/zero"); },
                       "not a regular file (character device)"},
        UnreadableCase{"Directory", [](const TempDir& d) { return d.path(); },
                       "not a regular file (directory)"},
        UnreadableCase{"Missing", [](const TempDir& d) { return d.path() / "none.ini"; },
                       "cannot open: No such file or directory"},
        UnreadableCase{"TooLarge",
                       [](const TempDir& d) {
                         auto path = d.write_config("[process]\n");
                         std::filesystem::resize_file(path, (std::size_t{16} << 20) + 1);
                         return path;
                       },
                       "larger than 16 MiB"}),
    [](const auto& test) { return std::string(test.param.name); });

// config refuses a file that others could change as start-up does, and then gives the
// command once more, on a line of its own, as it can be pasted.
TEST(CliConfig, AFileOthersCanChangeIsRefusedWithTheCommandThatMendsIt) {
  const TempDir dir;
  const std::filesystem::path path = dir.write_config("[process]\nname = emu\n");
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);

  const Result r = run_cli({"config", "--config", path.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "An error occurred when reading the config '" + path.string() +
                       "':\n\nType: UnsafeConfig\nMessage:('corvane.ini is writable by others "
                       "(mode 0666): chmod go-w \\'" +
                       path.string() + "\\'',)\n\nTo fix it, run:\nchmod go-w '" + path.string() +
                       "'\n");
}

TEST(CliConfig, RunningOutOfMemoryGivesTheConfigurationMessage) {
  if (!testing::address_space_cap_available()) GTEST_SKIP() << "no memory cap in this build";
  TempDir dir;
  const std::string path = dir.write_config(many_options(15 << 20)).string();
  testing::ChildLimits limits;
  limits.extra_address_space = std::size_t{64} << 20;
  const testing::ChildResult child = testing::run_in_child(
      [&] {
        const Result r = run_cli({"config", "--config", path});
        return std::to_string(r.status) + "|" + r.err;
      },
      limits);
  EXPECT_EQ(child.output, "1|An error occurred when reading the config '" + path +
                              "':\n\nType: OutOfMemory\nMessage:()\n")
      << child.ending;
}

// Yama's setting as the explanation should quote it.
std::string ptrace_scope_text() {
  std::ifstream file("/proc/sys/kernel/yama/ptrace_scope");
  std::string value;
  if (!(file >> value)) return "no /proc/sys/kernel/yama/ptrace_scope";
  return "ptrace_scope is " + value;
}

class CliStatusRefused : public ::testing::TestWithParam<Identity> {};

TEST_P(CliStatusRefused, NamesTheProcessAndWhatAllowsAccess) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to stage a refusal";
  const StandinWithConfig s;
  let_others_read(s);

  const Result r = run_cli_as(GetParam(), {"status", "--config", s.config()});

  ASSERT_EQ(r.status, 0) << r.err;
  const std::string named =
      "Access refused: \"" + private_name() + "\" (" + std::to_string(s.standin.pid()) + ")";
  EXPECT_TRUE(r.out.starts_with("Emulator: Not Found.\nGame ROM: Not Found.\n" + named)) << r.out;
  for (const std::string& hint :
       {std::string("same user"), ptrace_scope_text(), std::string("cap_sys_ptrace")}) {
    EXPECT_NE(r.out.find(hint), std::string::npos) << "no \"" << hint << "\" in:\n" << r.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Identities, CliStatusRefused,
                         ::testing::Values(Identity::kFileAccessOnly, Identity::kWholeUser),
                         [](const auto& test) {
                           return test.param == Identity::kFileAccessOnly ? "FileAccessOnly"
                                                                          : "WholeUser";
                         });

class CliRefused : public ::testing::TestWithParam<std::vector<std::string>> {};

// write and read name the refusal as status does, rather than only "no supported ROM".
TEST_P(CliRefused, WriteAndReadExplainIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to stage a refusal";
  const StandinWithConfig s;
  let_others_read(s);
  std::vector<std::string> args = GetParam();
  args.insert(args.begin() + 1, {"--config", s.config()});

  const Result r = run_cli_as(Identity::kWholeUser, args);

  EXPECT_EQ(r.status, cli::kNoSupportedRom);
  EXPECT_EQ(r.out, "");
  // write first says what it did, as for any ROM not identified; read only explains.
  const std::string said = args.front() == "write"
                               ? "Player 1 (tag entry 16): not written: \"" + private_name() +
                                     "\" (" + std::to_string(s.standin.pid()) +
                                     ") is another user's process (root).\n"
                               : "";
  EXPECT_TRUE(r.err.starts_with(said + "Access refused: \"" + private_name() + "\" (" +
                                std::to_string(s.standin.pid()) + ")"))
      << r.err;
  EXPECT_NE(r.err.find(ptrace_scope_text()), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Commands, CliRefused,
                         ::testing::Values(std::vector<std::string>{"write", "1", "Ann"},
                                           std::vector<std::string>{"read"}),
                         [](const auto& test) { return test.param.front(); });

// Two libraries of the module's file name, loaded from two folders: which one the emulator
// uses is not known, so status lists both and nothing is written until "module" gives as
// much of the path as tells them apart.
TEST(CliModule, TwoOfTheNameAreListedAndNothingIsWrittenUntilThePathTellsThemApart) {
  StandinWithConfig s(
      StandinOptions{.data_in_library = true, .extra_args = {"--library-copy", "other"}});
  const std::filesystem::path folder =
      std::filesystem::read_symlink("/proc/" + std::to_string(s.standin.pid()) + "/exe")
          .parent_path();
  const std::string library = "libquorrix-core.so";
  const auto memory = [&] {
    return s.standin.read_memory(s.standin.memory_base(), Standin::kMemorySize);
  };
  const auto before = memory();

  const Result status = run_cli({"status", "--config", s.config()});
  const Result write = run_cli({"write", "--config", s.config(), "1", "Ann"});

  ASSERT_EQ(status.status, 0) << status.err;
  for (const std::string& line :
       {"\nModule base: unknown\nMemory base: unknown (module \"" + library +
            "\" names 2 loaded libraries; nothing is written until it names one)\n",
        " \"" + (folder / library).string() + "\"\n",
        " \"" + (folder / "other" / library).string() + "\"\n",
        std::string("\nSet module to as much of the path as tells them apart, such as \"")}) {
    EXPECT_NE(status.out.find(line), std::string::npos) << "no \"" << line << "\" in:\n"
                                                        << status.out;
  }
  EXPECT_EQ(write.status, cli::kNoSupportedRom) << write.err;
  EXPECT_EQ(memory(), before);

  // The end of a path, at a folder boundary: the library of the stand-in's own folder.
  std::string ini = s.standin.ini_text();
  ini.replace(ini.find("module = "), 9, "module = " + folder.filename().string() + "/");
  s.dir.write_config(ini);
  const Result told = run_cli({"write", "--config", s.config(), "1", "Ann"});
  EXPECT_EQ(told.status, 0) << told.err;
  EXPECT_TRUE(s.standin.wait_for_tag(player_tag(0), "Ann", std::chrono::seconds(3)));
}

// A library that the emulator loads by its soname is mapped under its versioned file
// name: "module" names it by the soname, and a name cut short is not loaded, but status
// lists the library whose name begins with it.
TEST(CliModule, ASonameNamesTheVersionedFileAndANameCutShortIsShownWhatBeginsWithIt) {
  StandinWithConfig s(testing::with_versioned_library({}));
  const std::string path = std::filesystem::canonical(testing::versioned_library_link()).string();
  ASSERT_TRUE(path.ends_with(testing::kVersionedLibraryFile)) << path;
  std::uint64_t base = 0;
  std::ifstream maps("/proc/" + std::to_string(s.standin.pid()) + "/maps");
  for (std::string line; std::getline(maps, line) && base == 0;) {
    if (line.ends_with(" " + path)) base = std::stoull(line, nullptr, 16);
  }
  ASSERT_NE(base, 0u) << "the stand-in did not load " << path;
  const auto status_with_module = [&](const std::string& module) {
    std::string ini = s.standin.ini_text();
    ini.insert(ini.find("[process]\n") + 10, "module = " + module + "\n");
    s.dir.write_config(ini);
    return run_cli({"status", "--config", s.config()});
  };

  const Result soname = status_with_module(testing::kVersionedLibrarySoname);
  ASSERT_EQ(soname.status, 0) << soname.err;
  std::ostringstream module_line;
  module_line << "\nModule base: 0x" << std::uppercase << std::hex << base << " \"" << path
              << "\"\n";
  EXPECT_NE(soname.out.find(module_line.str()), std::string::npos) << soname.out;

  const Result cut_short = status_with_module("libcorvane-ver");
  ASSERT_EQ(cut_short.status, 0) << cut_short.err;
  EXPECT_TRUE(cut_short.out.ends_with(
      "Module base: unknown\nMemory base: unknown (module \"libcorvane-ver\" is not loaded; "
      "loaded with a name that begins with it: \"" +
      path + "\")\n"))
      << cut_short.out;
}

// The same user's emulator that made itself non-dumpable refuses that user too: the words
// name the real cause and what allows access, not "run as the same user".
TEST(CliNonDumpable, SaysThatTheEmulatorForbidsReaders) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the emulator and Corvane as nobody";
  const StandinWithConfig s(
      StandinOptions{.extra_args = {"--user", std::to_string(kNobody), "--readers", "none"}});
  let_others_read(s);

  const Result status = run_cli_as(Identity::kWholeUser, {"status", "--config", s.config()});
  const Result write =
      run_cli_as(Identity::kWholeUser, {"write", "--config", s.config(), "1", "Ann"});

  const std::string named = "\"" + private_name() + "\" (" + std::to_string(s.standin.pid()) + ")";
  const std::string why =
      "it forbids other processes to read its memory (it made itself non-dumpable); only root "
      "or a program with cap_sys_ptrace may read it.\n";
  ASSERT_EQ(status.status, 0) << status.err;
  EXPECT_NE(status.out.find("Access refused: " + named + " runs as user nobody, but " + why),
            std::string::npos)
      << status.out;
  EXPECT_EQ(status.out.find("same user"), std::string::npos) << status.out;
  EXPECT_EQ(write.status, cli::kNoSupportedRom);
  EXPECT_TRUE(write.err.starts_with("Player 1 (tag entry 16): not written: " + named + ": " + why))
      << write.err;
}

// An emulator under a debugger (here a child of this test that seized its main thread, as
// strace -p does) cannot be held for a write: status and write name the debugger rather
// than what the system allows.
TEST(CliTraced, StatusAndWriteNameTheDebugger) {
  const StandinWithConfig s;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t tracer = ::fork();
  ASSERT_NE(tracer, -1);
  if (tracer == 0) {
    ::close(ready[0]);
    const char seized = ::ptrace(PTRACE_SEIZE, s.standin.pid(), nullptr, nullptr) == 0 ? 'y' : 'n';
    (void)!::write(ready[1], &seized, 1);
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char seized = 0;
  (void)!::read(ready[0], &seized, 1);
  ::close(ready[0]);

  const Result status = run_cli({"status", "--config", s.config()});
  const Result write = run_cli({"write", "--config", s.config(), "1", "Ann"});
  ::kill(tracer, SIGKILL);
  ::waitpid(tracer, nullptr, 0);

  ASSERT_EQ(seized, 'y');
  const std::string traced = "the emulator is being traced by \"" +
                             std::filesystem::read_symlink("/proc/self/exe").filename().string() +
                             "\" (process " + std::to_string(tracer) + ")";
  EXPECT_NE(status.out.find("Traced: " + traced + "; a debugger must let go before a write.\n"),
            std::string::npos)
      << status.out;
  EXPECT_EQ(write.status, cli::kNotHeld);
  EXPECT_EQ(write.err, "Player 1 (tag entry 16): not written: " + traced +
                           "; a debugger must let go first.\n");
}

// An emulator that tracks its writes with userfaultfd write protection cannot answer a
// fault while it is held: write ends at once with 6 and its words, instead of waiting
// for good with every thread of the emulator stopped.
TEST(CliWrite, MemoryThatWaitsForTheEmulatorsFaultHandlerEndsWithSix) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "userfaultfd needs root where vm.unprivileged_userfaultfd is 0";
  StandinOptions guarded;
  guarded.extra_args = {"--write-guard", "uffd-wp"};
  const StandinWithConfig s(guarded);

  const auto started = std::chrono::steady_clock::now();
  const Result write = run_cli({"write", "--config", s.config(), "1", "Ann"});
  const auto took = std::chrono::steady_clock::now() - started;

  EXPECT_EQ(write.status, cli::kNotWritable) << write.err;
  EXPECT_EQ(write.err,
            "Player 1 (tag entry 16): not written: the name field is not in memory the "
            "emulator can write.\n");
  EXPECT_LT(took, std::chrono::seconds(1));
}

}  // namespace
}  // namespace corvane
