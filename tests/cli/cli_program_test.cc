// The built corvane-cli run as a program of its own: what only its entry point decides,
// that is which corvane.ini it reads by default, how its arguments arrive and its exit
// status.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "child_process.h"
#include "cli_commands.h"
#include "private_home.h"
#include "private_name.h"
#include "standin.h"
#include "temp_dir.h"

namespace corvane {
namespace {

using testing::ChildProcess;
using testing::image_name;
using testing::private_name;
using testing::Standin;
using testing::StandinOptions;
using testing::TempDir;

struct ProgramRun {
  std::optional<int> status;  // nullopt: still running after the time allowed
  std::string out;
  std::string err;
};

// Runs `program` with `args` to its end, in user folders of its own; what it printed
// without carriage returns, as Windows ends its lines with them.
ProgramRun run_program(const std::filesystem::path& program, const std::vector<std::string>& args) {
  const TempDir dir;
  std::vector<std::string> argv = {program.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  ProgramRun run;
  {
    ChildProcess child(argv, {.env = testing::private_home_env(dir.path()),
                              .out = dir.path() / "out",
                              .err = dir.path() / "err"});
    run.status = child.wait_for_exit(std::chrono::seconds(30));
  }
  run.out = testing::read_file(dir.path() / "out");
  run.err = testing::read_file(dir.path() / "err");
  for (std::string* text : {&run.out, &run.err}) std::erase(*text, '\r');
  return run;
}

// A copy of corvane-cli in a folder of its own, where it looks for corvane.ini.
class CopiedCli : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::filesystem::path built = CORVANE_CLI_PATH;
    program_ = dir_.path() / built.filename();
    std::filesystem::copy_file(built, program_);
  }

  TempDir dir_;
  std::filesystem::path program_;
};

TEST_F(CopiedCli, ReadsTheConfigBesideItselfByDefault) {
  StandinOptions options;
  options.program_name = private_name();
  Standin standin(options);
  dir_.write_config(standin.ini_text());

  const ProgramRun status = run_program(program_, {"status"});
  EXPECT_EQ(status.status, 0) << status.err;
  EXPECT_TRUE(status.out.starts_with("Emulator: Found. \"" + image_name(options.program_name) +
                                     "\" (" + std::to_string(standin.pid()) + ")\n"))
      << status.out;

  const ProgramRun write = run_program(program_, {"write", "2", "Ann"});
  EXPECT_EQ(write.status, 0) << write.err;
  EXPECT_TRUE(standin.wait_for_tag(17, "Ann", std::chrono::seconds(3)));
}

struct StatusCase {
  const char* label;
  std::vector<std::string> args;
  int status;
  const char* err_start;
};

void PrintTo(const StatusCase& c, std::ostream* out) { *out << c.label; }

class CliExitStatus : public CopiedCli, public ::testing::WithParamInterface<StatusCase> {};

// Each outcome reaches the system as the program's exit status. No corvane.ini lies
// beside this copy; the emulator named in the others runs nowhere.
TEST_P(CliExitStatus, IsTheCommandsStatus) {
  const StatusCase& c = GetParam();
  const std::string config =
      dir_.write("other.ini", "[process]\nname = " + private_name() + "\n").string();
  std::vector<std::string> args = c.args;
  std::replace(args.begin(), args.end(), std::string("CONFIG"), config);

  const ProgramRun run = run_program(program_, args);
  EXPECT_EQ(run.status, c.status);
  EXPECT_TRUE(run.err.starts_with(c.err_start)) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, CliExitStatus,
    ::testing::Values(StatusCase{"NoConfigBesideIt",
                                 {"status"},
                                 1,
                                 "An error occurred when reading the config 'corvane.ini':"},
                      StatusCase{"NoSupportedRom",
                                 {"read", "--config", "CONFIG"},
                                 cli::kNoSupportedRom,
                                 "No supported ROM identified"},
                      StatusCase{"ConfigurationNotComplete",
                                 {"status", "--config", "CONFIG"},
                                 cli::kIncomplete,
                                 ""},
                      StatusCase{"BadCommandLine",
                                 {"write", "5", "Ann"},
                                 cli::kUsageError,
                                 "corvane-cli write: players are numbered 1 to 4, as in the "
                                 "window\n"}),
    [](const auto& test) { return std::string(test.param.label); });

// A path reaches the commands whole even where the system's narrow code page cannot
// spell it.
TEST(CliProgram, TakesAConfigPathOutsideTheNarrowCodePage) {
  TempDir dir;
  const std::string folder = "\xCE\xA9 \xE6\x97\xA5 \xC3\xAB";  // "Ω 日 ë" in UTF-8
  std::filesystem::create_directory(dir.path() / std::u8string(folder.begin(), folder.end()));
  const std::string path = dir.path().string() + "/" + folder + "/corvane.ini";
  std::filesystem::copy_file(
      dir.write_config("[process]\nname = emu\nbase = 0x10\ncrc1 = 0\ncrc2 = 4\n"),
      std::filesystem::path(std::u8string(path.begin(), path.end())));

  const ProgramRun run = run_program(CORVANE_CLI_PATH, {"config", "--config", path});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(nlohmann::json::parse(run.out)["numbers"]["process.base"], 16);
}

#ifndef _WIN32
// The program's own standard output, not a stream of the test: its buffer is flushed
// and checked before the exit status is decided.
TEST(CliProgram, OutputToAFullDeviceEndsWithOne) {
  const TempDir dir;
  const std::string config =
      dir.write_config("[process]\nname = emu\nbase = 0x10\ncrc1 = 0\ncrc2 = 4\n").string();
  ProgramRun run;
  {
    ChildProcess child({CORVANE_CLI_PATH, "config", "--config", config},
                       {.env = testing::private_home_env(dir.path() / "user"),
                        .out = "/dev/full",
                        .err = dir.path() / "err"});
    run.status = child.wait_for_exit(std::chrono::seconds(30));
  }
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(testing::read_file(dir.path() / "err"),
            "corvane-cli: standard output could not be written\n");
}
#endif

}  // namespace
}  // namespace corvane
