// corvane-cli's commands, run in-process.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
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

// A [process] section with distinct options filling about `bytes` bytes: far more memory
// once parsed than the text itself.
std::string many_options(std::size_t bytes) {
  std::string text = "[process]\n";
  for (int i = 0; text.size() < bytes; ++i) text += "k" + std::to_string(i) + " = 1\n";
  return text;
}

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
