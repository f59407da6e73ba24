// corvane-cli's commands, run in-process.
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bounded_child.h"
#include "cli_commands.h"
#include "standin.h"
#include "temp_dir.h"
#include "test_names.h"

namespace corvane {
namespace {

using testing::MemoryPointer;
using testing::Standin;
using testing::StandinOptions;
using testing::TempDir;

struct Result {
  int status;
  std::string out;
  std::string err;
};

// Hands cli::run two string streams in place of the terminal. No process is started, so the
// command runs with the caller's identity and memory limits, which is what lets the forked tests
// below restrict it.
Result run_cli(const std::vector<std::string>& args) {
  std::ostringstream out;
  std::ostringstream err;
  const int status = cli::run(args, out, err);
  return {status, out.str(), err.str()};
}

std::string private_name() { return corvane::private_name("cli-"); }

// A [process] section with distinct options filling about `bytes` bytes: far more memory
// once parsed than the text itself.
std::string many_options(std::size_t bytes) {
  std::string text = "[process]\n";
  // The size is checked before each append, so the text ends at `bytes` or a few bytes above it.
  // For bytes = 15, the 10-byte header is followed by "k0 = 1\n", and the loop stops at 17.
  for (int i = 0; text.size() < bytes; ++i) text += "k" + std::to_string(i) + " = 1\n";
  return text;
}

// The "numbers" object holds what the number texts parse to. A malformed value and a missing one
// both come out as null, without making the command fail.
TEST(CliConfig, PrintsTablesAndParsedNumbers) {
  TempDir dir;
  const auto path = dir.write_config(
      "[DEFAULT]\ntags = 0x1000\n[process]\nname = emu\nbase = 0x1_0\ncrc1 = 010\n"
      "[abcdef01-0000ffff]\nname = Game \"One\"\n[app]\ntheme = dark\n");
  const Result r = run_cli({"config", "--config", path.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto json = nlohmann::json::parse(r.out);
  EXPECT_EQ(json["app"]["theme"], "dark");
  EXPECT_EQ(json["process"]["name"], "emu");
  EXPECT_EQ(json["supported"]["ABCDEF01-0000FFFF"]["name"], "Game \"One\"");
  // The underscore merely separates digits: 0x1_0 is 0x10, which is 16.
  EXPECT_EQ(json["numbers"]["process.base"], 16);
  EXPECT_TRUE(json["numbers"]["process.crc1"].is_null()) << "010 is malformed";
  EXPECT_TRUE(json["numbers"]["process.crc2"].is_null()) << "missing";
  // The ROM's section has no tags of its own. The 4096 is 0x1000 from [DEFAULT], listed under the
  // section's name in upper case.
  EXPECT_EQ(json["numbers"]["ABCDEF01-0000FFFF.tags"], 4096);
}

// Section names are case-sensitive: [Process] does not stand in for [process], so the section is
// reported as missing although the file itself reads well.
TEST(CliConfig, BrokenFileGivesTheConfigurationMessage) {
  TempDir dir;
  const auto path = dir.write_config("[Process]\nname = emu\n");
  const Result r = run_cli({"config", "--config", path.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "An error occurred when reading the config '" + path.string() +
                       "':\n\nType: MissingSection\nMessage:('process',)\n");
}

// A file that cannot be read gives the usual message, then says why. Run in a bounded
// child: reading a FIFO or a device used to wait or grow forever.
struct UnreadableCase {
  // Becomes the last part of the test's name, so it has to be unique in the suite and made of
  // letters and digits.
  const char* name;
  // A function rather than a ready path, because the files belong in the running test's own
  // directory, which does not exist yet when the suite is instantiated.
  std::function<std::filesystem::path(const TempDir& dir)> make;
  // What the extra last line of the error output says after the path and a colon.
  std::string problem;
};

class CliUnreadableConfig : public ::testing::TestWithParam<UnreadableCase> {};

// The path is prepared in the parent and only the command runs under the limits. The expected
// "1||" means status 1 with nothing on standard output.
TEST_P(CliUnreadableConfig, GivesTheMessageAndWhy) {
  const TempDir dir;
  const std::string path = GetParam().make(dir).string();
  testing::ChildLimits bounded;
  // 256 MiB. A reader that kept collecting bytes from an endless device would run into this cap
  // instead of using up the machine's memory.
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
                         // Nothing ever writes to this FIFO, so an ordinary blocking open for
                         // reading would wait for a writer.
                         auto path = d.path() / "corvane.ini";
                         // Throwing reports a failed setup as such. Otherwise the path would not
                         // exist and the case would fail with the message of a missing file.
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
                         // Extends the file to 16777217 bytes, one more than 16 MiB, so it is the
                         // smallest size that has to be refused. The added bytes read as zeros and
                         // need not be written out here.
                         std::filesystem::resize_file(path, (std::size_t{16} << 20) + 1);
                         return path;
                       },
                       "larger than 16 MiB"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(CliConfig, RunningOutOfMemoryGivesTheConfigurationMessage) {
  if (!testing::address_space_cap_available()) GTEST_SKIP() << "no memory cap in this build";
  TempDir dir;
  // About 15 MiB, which stays below the 16 MiB file limit tested above. The file is therefore
  // accepted by size, and the failure comes from the memory it needs.
  const std::string path = dir.write_config(many_options(15 << 20)).string();
  testing::ChildLimits limits;
  // 64 MiB has room for the text itself but not for the parsed options.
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

TEST(CliStatus, ShowsTheRowsAndBothBases) {
  StandinOptions options;
  options.program_name = private_name();
  Standin standin(options);
  TempDir dir;
  const auto path = dir.write_config(standin.ini_text());

  const Result r = run_cli({"status", "--config", path.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  // The number format sticks to the stream. The process id goes in before std::hex and stays
  // decimal, while both bases after it come out as upper-case hexadecimal.
  std::ostringstream expected;
  expected << "Emulator: Found. \"" << private_name() << "\" (" << standin.pid() << ")\n"
           << "Game ROM: Supported. \"Stand-in ROM\"\n"
           << "Module base: 0x" << std::uppercase << std::hex << standin.module_base() << "\n"
           << "Memory base: 0x" << standin.memory_base() << "\n";
  EXPECT_EQ(r.out, expected.str());
}

TEST(CliStatus, CheckingFailureGivesTheCheckingMessage) {
  StandinOptions options;
  options.program_name = private_name();
  Standin standin(options);
  TempDir dir;
  const auto path = dir.write_config("[process]\nname = " + private_name() + "\ncrc1 = 0\n");
  const Result r = run_cli({"status", "--config", path.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "An error occurred when checking the emulator:\n\nType: MissingOption\n"
            "Message:('crc2',)\n");
}

// How a forked child of this (root) test drops its identity to the user "nobody".
enum class Identity {
  kFileAccessOnly,  // setfsuid: names root's processes, may not open their memory
  kWholeUser,       // setuid: may not even read where root's executables lie
};

// The usual number of "nobody" on Linux, used below as a group id as well as a user id.
constexpr uid_t kNobody = 65534;

// Runs the command line in a forked child that first takes on `identity`.
Result run_cli_as(Identity identity, const std::vector<std::string>& args) {
  // The identity is changed in a child so that the test itself stays root. The pipe brings back
  // the child's Result as one report: the status, a newline, the output, a zero byte, the error
  // output.
  int fds[2];
  if (::pipe(fds) != 0) return {-1, "", "no pipe"};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    // setfsuid returns the previous id whether or not it succeeds, so the second call is what
    // tells if the first took effect. In the other case the group has to change first, because
    // after setuid the process no longer has the right to change it.
    const bool dropped =
        identity == Identity::kFileAccessOnly
            ? (::setfsuid(kNobody), ::setfsuid(kNobody) == static_cast<int>(kNobody))
            : ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
    // If the identity could not be dropped, the command is not run at all. Running it as root
    // would meet no refusal and blur the reason for the failure.
    const Result r = dropped ? run_cli(args) : Result{-1, "", "cannot become nobody"};
    const std::string report = std::to_string(r.status) + '\n' + r.out + '\0' + r.err;
    (void)!::write(fds[1], report.data(), report.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string report;
  char chunk[4096];
  // Reads until the child's end of the pipe closes, which can be noticed because the parent has
  // closed its own copy of the write end. Reading comes before waitpid, since a child with a
  // report larger than the pipe's buffer would otherwise block in write while the parent waited
  // for it.
  for (ssize_t got; (got = ::read(fds[0], chunk, sizeof chunk)) > 0;) report.append(chunk, got);
  ::close(fds[0]);
  ::waitpid(child, nullptr, 0);
  // The first newline ends the status, so later ones belong to the output. In "1\na\nb\0c" the
  // newline is at 1 and the zero at 5, which gives status 1, output "a\nb" (3 bytes from 2) and
  // error output "c".
  const std::size_t newline = report.find('\n');
  const std::size_t zero = report.find('\0');
  // A child that died before reporting leaves a separator out. Status -1 then fails the test's
  // check and shows this text.
  if (newline == std::string::npos || zero == std::string::npos) return {-1, "", "no report"};
  return {std::stoi(report.substr(0, newline)), report.substr(newline + 1, zero - newline - 1),
          report.substr(zero + 1)};
}

// Yama's setting as the explanation should quote it.
std::string ptrace_scope_text() {
  // Read while the test runs because the setting differs between machines. Kernels without Yama
  // lack the file, and the explanation is then expected to say so.
  std::ifstream file("/proc/sys/kernel/yama/ptrace_scope");
  std::string value;
  if (!(file >> value)) return "no /proc/sys/kernel/yama/ptrace_scope";
  return "ptrace_scope is " + value;
}

class CliStatusRefused : public ::testing::TestWithParam<Identity> {};

TEST_P(CliStatusRefused, NamesTheProcessAndWhatAllowsAccess) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to stage a refusal";
  StandinOptions options;
  options.program_name = private_name();
  Standin standin(options);
  TempDir dir;
  const auto path = dir.write_config(standin.ini_text());
  // The child reads the configuration as "nobody", so others must be able to enter the directory.
  // Without this the command could fail on the file before it ever looked for the process.
  std::filesystem::permissions(
      dir.path(), std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
      std::filesystem::perm_options::add);

  const Result r = run_cli_as(GetParam(), {"status", "--config", path.string()});

  // A refusal is a result of the status command and not a failure of it, hence status 0 with the
  // explanation on standard output.
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string named =
      "Access refused: \"" + private_name() + "\" (" + std::to_string(standin.pid()) + ")";
  EXPECT_TRUE(r.out.starts_with("Emulator: Not Found.\nGame ROM: Not Found.\n" + named)) << r.out;
  // The hints are searched for anywhere in the output, so the wording around them may change
  // without breaking the test.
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

// The configuration has no check words either, and that goes unreported because no process was
// found to check.
TEST(CliStatus, SaysNothingOfAccessWhenNoProcessHasTheName) {
  TempDir dir;
  const auto path = dir.write_config("[process]\nname = " + private_name() + "\n");
  const Result r = run_cli({"status", "--config", path.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Emulator: Not Found.\nGame ROM: Not Found.\n");
}

// Ports count from 0, so port 2 is Player 3 and tag entry 16 + 2 = 18. The two UTF-8 bytes of the
// last letter become a single question mark, and the message shows the name as stored, not as
// typed.
TEST(CliWrite, WritesThePlayersTagEntryAndShowsTheStoredName) {
  StandinOptions options;
  options.program_name = private_name();
  Standin standin(options);
  TempDir dir;
  const auto path = dir.write_config(standin.ini_text());

  const Result r = run_cli({"write", "--config", path.string(), "2", "Zo\xC3\xAB"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Written: \"Zo?\" to Player 3 (tag entry 18) of Supported. \"Stand-in ROM\"\n");
  EXPECT_TRUE(standin.wait_for_tag(18, "Zo?", std::chrono::seconds(3)));
}

struct WriteCase {
  const char* label;
  MemoryPointer pointer;
  std::uint64_t tags;
  const char* port;
  int status;
  // Only the beginning of the message, so whatever follows it is left open.
  const char* err_start;
};

// GoogleTest finds this by argument lookup and prints the label in failures; without it the struct
// would be shown as raw bytes.
void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.label; }

class CliWriteOutcome : public ::testing::TestWithParam<WriteCase> {};

TEST_P(CliWriteOutcome, EndsWithItsOwnStatus) {
  const WriteCase& c = GetParam();
  StandinOptions options;
  options.program_name = private_name();
  options.memory_pointer = c.pointer;
  options.tags = c.tags;
  Standin standin(options);
  TempDir dir;
  const auto path = dir.write_config(standin.ini_text());

  const Result r = run_cli({"write", "--config", path.string(), c.port, "Ann"});
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.out, "");
  // rfind with position 0 can match nowhere but at the start, which makes this a starts-with
  // check.
  EXPECT_EQ(r.err.rfind(c.err_start, 0), 0u) << r.err;
}

// Entry 19's name field starts 12 bytes before the end of the stand-in's memory.
constexpr std::uint64_t kCrossingTags = Standin::kMemorySize - 19 * std::uint64_t{60} - 12;

// In the second case entry 19 starts 19 * 60 = 1140 bytes after the tags, 12 bytes before the
// memory ends. Its name field is longer than that, so a write begins in valid memory and cannot
// finish.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, CliWriteOutcome,
    ::testing::Values(WriteCase{"MemoryBaseZero", MemoryPointer::kZero, 0x1000, "0",
                                cli::kMemoryUnreadable,
                                "Memory base unreadable: \"Ann\" not written to Player 1"},
                      WriteCase{"FieldCrossingTheEnd", MemoryPointer::kMemory, kCrossingTags, "3",
                                cli::kPartlyWritten,
                                "Partly written: \"Ann\" to Player 4 (tag entry 19)"}),
    [](const auto& test) { return std::string(test.param.label); });

TEST(CliNoRom, WriteAndReadEndWithTwo) {
  TempDir dir;
  const auto path = dir.write_config("[process]\nname = " + private_name() + "\n");
  const Result write = run_cli({"write", "--config", path.string(), "0", "Ann"});
  EXPECT_EQ(write.status, cli::kNoSupportedRom);
  EXPECT_NE(write.err.find("nothing written"), std::string::npos) << write.err;
  const Result read = run_cli({"read", "--config", path.string()});
  EXPECT_EQ(read.status, cli::kNoSupportedRom);
  EXPECT_NE(read.err.find("nothing read"), std::string::npos) << read.err;
}

// The names go in through the write command, so this checks that both commands agree on where
// entries lie. Quotes and backslashes in a name are printed escaped, which keeps the closing quote
// recognisable.
TEST(CliRead, PrintsTheFourPlayersEntries) {
  StandinOptions options;
  options.program_name = private_name();
  Standin standin(options);
  TempDir dir;
  const auto path = dir.write_config(standin.ini_text());
  ASSERT_EQ(run_cli({"write", "--config", path.string(), "0", "Ann"}).status, 0);
  ASSERT_EQ(run_cli({"write", "--config", path.string(), "2", "A \"B\"\\C"}).status, 0);

  const Result r = run_cli({"read", "--config", path.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Player 1 (tag entry 16): \"Ann\"\n"
            "Player 2 (tag entry 17): \"\"\n"
            "Player 3 (tag entry 18): \"A \\\"B\\\"\\\\C\"\n"
            "Player 4 (tag entry 19): \"\"\n");
}

TEST(CliRead, EntryCrossingTheEndOfMemoryIsUnreadable) {
  StandinOptions options;
  options.program_name = private_name();
  options.tags = kCrossingTags;
  options.fill = 0x01;  // bytes the game may hold that are not printable
  Standin standin(options);
  TempDir dir;
  const auto path = dir.write_config(standin.ini_text());

  const Result r = run_cli({"read", "--config", path.string()});
  // One unreadable entry decides the status, but the other three are still printed.
  EXPECT_EQ(r.status, cli::kMemoryUnreadable);
  std::string ones;
  // The name field is 20 bytes, and with no zero in it all of them are shown. Entry 18 starts 72
  // bytes before the end and still fits.
  for (int i = 0; i < 20; ++i) ones += "\\x01";
  EXPECT_EQ(r.out, "Player 1 (tag entry 16): \"" + ones + "\"\nPlayer 2 (tag entry 17): \"" + ones +
                       "\"\nPlayer 3 (tag entry 18): \"" + ones +
                       "\"\nPlayer 4 (tag entry 19): unreadable\n");
}

TEST(CliUsage, HelpPrintsTheUsageOnStandardOutput) {
  for (const char* flag : {"--help", "-h"}) {
    const Result r = run_cli({flag});
    EXPECT_EQ(r.status, 0) << flag;
    EXPECT_EQ(r.out.rfind("usage: corvane-cli config", 0), 0u) << flag;
    EXPECT_NE(r.out.find("corvane-cli read"), std::string::npos) << flag;
    EXPECT_EQ(r.err, "") << flag;
  }
}

// Covers no command, an unknown one, an option without its value, surplus arguments, port 4 (just
// past the last port, 3) and a write without a name.
TEST(CliUsage, RejectsBadCommandLines) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{},
                                             {"frobnicate"},
                                             {"config", "--config"},
                                             {"status", "extra"},
                                             {"read", "extra"},
                                             {"write", "4", "Ann"},
                                             {"write", "0"}}) {
    EXPECT_EQ(run_cli(args).status, cli::kUsageError) << ::testing::PrintToString(args);
  }
}

}  // namespace
}  // namespace corvane
