// corvane-cli's commands, run in-process.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli_commands.h"
#include "standin.h"
#include "temp_dir.h"
#include "test_names.h"

namespace corvane {
namespace {

using testing::Standin;
using testing::StandinOptions;
using testing::TempDir;

struct Result {
  int status;
  std::string out;
  std::string err;
};

Result run_cli(const std::vector<std::string>& args) {
  std::ostringstream out;
  std::ostringstream err;
  const int status = cli::run(args, out, err);
  return {status, out.str(), err.str()};
}

std::string private_name() { return corvane::private_name("cli-"); }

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
  EXPECT_EQ(json["numbers"]["process.base"], 16);
  EXPECT_TRUE(json["numbers"]["process.crc1"].is_null()) << "010 is malformed";
  EXPECT_TRUE(json["numbers"]["process.crc2"].is_null()) << "missing";
  EXPECT_EQ(json["numbers"]["ABCDEF01-0000FFFF.tags"], 4096);
}

TEST(CliConfig, BrokenFileGivesTheConfigurationMessage) {
  TempDir dir;
  const auto path = dir.write_config("[Process]\nname = emu\n");
  const Result r = run_cli({"config", "--config", path.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "An error occurred when reading the config '" + path.string() +
                       "':\n\nType: MissingSection\nMessage:('process',)\n");
}

TEST(CliStatus, ShowsTheRowsAndBothBases) {
  StandinOptions options;
  options.program_name = private_name();
  Standin standin(options);
  TempDir dir;
  const auto path = dir.write_config(standin.ini_text());

  const Result r = run_cli({"status", "--config", path.string()});
  ASSERT_EQ(r.status, 0) << r.err;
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

TEST(CliWrite, WritesThePlayersTagEntry) {
  StandinOptions options;
  options.program_name = private_name();
  Standin standin(options);
  TempDir dir;
  const auto path = dir.write_config(standin.ini_text());

  const Result r = run_cli({"write", "--config", path.string(), "2", "Carol"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(standin.wait_for_tag(18, "Carol", std::chrono::seconds(3)));
}

TEST(CliWrite, NoSupportedRomWritesNothing) {
  TempDir dir;
  const auto path = dir.write_config("[process]\nname = " + private_name() + "\n");
  const Result r = run_cli({"write", "--config", path.string(), "0", "Ann"});
  EXPECT_EQ(r.status, cli::kNoSupportedRom);
  EXPECT_NE(r.err.find("nothing written"), std::string::npos) << r.err;
}

TEST(CliUsage, RejectsBadCommandLines) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{},
                                             {"frobnicate"},
                                             {"config", "--config"},
                                             {"status", "extra"},
                                             {"write", "4", "Ann"},
                                             {"write", "0"}}) {
    EXPECT_EQ(run_cli(args).status, cli::kUsageError) << ::testing::PrintToString(args);
  }
}

}  // namespace
}  // namespace corvane
