// A Windows emulator that Wine runs on Linux, driven by the Linux-native Corvane: the
// built corvane-cli and the emulator view against the Windows stand-in under Wine. It
// runs whole programs together rather than one source, hence its own name.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Vellox/Vellox.h"
#include "child_process.h"
#include "config/settings.h"
#include "driver.h"
#include "emulator/emulator.h"
#include "private_home.h"
#include "standin.h"
#include "temp_dir.h"
#include "wine_standin.h"

namespace corvane {
namespace {

using std::chrono::seconds;
using testing::ChildOptions;
using testing::ChildProcess;
using testing::Standin;
using testing::TempDir;

// A name of the test's own with a blank in it, longer than the 15 characters of the name
// the kernel keeps for a process, so only the image's whole path can give it.
std::string program_stem() {
  return std::string("Quorrix Wine ") +
         ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

struct CliRun {
  std::optional<int> status;
  std::string out;
  std::string err;
};

// The built corvane-cli with `args`, as a program of its own.
CliRun run_cli(const std::vector<std::string>& args) {
  const TempDir dir;
  std::vector<std::string> argv = {CORVANE_CLI_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  ChildProcess cli(argv, ChildOptions{.env = testing::private_home_env(dir.path() / "user"),
                                      .out = dir.path() / "out",
                                      .err = dir.path() / "err"});
  const std::optional<int> status = cli.wait_for_exit(seconds(20));
  return {status, testing::read_file(dir.path() / "out"), testing::read_file(dir.path() / "err")};
}

class WineHostedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = testing::wine_unavailable(); !why.empty()) GTEST_SKIP() << why;
  }

  static std::unique_ptr<Standin> start_standin() {
    return std::make_unique<Standin>(testing::wine_standin_options(program_stem() + ".exe"));
  }
};

TEST_F(WineHostedTest, StatusFindsTheWindowsProgramByItsNameWithItsLinuxId) {
  const auto standin = start_standin();
  const std::string file = program_stem() + ".exe";
  ASSERT_NE(standin->ini_text().find("name = " + file + "\n"), std::string::npos)
      << standin->ini_text();
  TempDir dir;
  std::ostringstream found;
  found << "Emulator: Found. \"" << file << "\" (" << standin->pid() << ")\n"
        << "Game ROM: Supported. \"Stand-in ROM\"\n"
        << "Module base: 0x" << std::uppercase << std::hex << standin->module_base() << "\n"
        << "Memory base: 0x" << standin->memory_base() << std::dec << " ("
        << standin->pointer_size() * 8 << "-bit emulator)\n";
  struct Case {
    std::string configured;
    std::string out;
  };
  const std::vector<Case> cases = {
      {program_stem(), found.str()},
      {file, found.str()},
      // Names compare case-sensitively, as on Windows; status names the near miss.
      {"q" + file.substr(1), "Emulator: Not Found.\nGame ROM: Not Found.\nA process named \"" +
                                 file + "\" (" + std::to_string(standin->pid()) +
                                 ") differs from \"q" + file.substr(1) +
                                 "\" only in letter case.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.configured);
    const auto config =
        dir.write_config(replaced(standin->ini_text(), "name = " + file, "name = " + c.configured));
    const CliRun r = run_cli({"status", "--config", config.string()});
    EXPECT_EQ(r.out, c.out) << r.err;
  }
}

TEST_F(WineHostedTest, WriteReachesTheTagEntryOfEachPlayer) {
  const auto standin = start_standin();
  TempDir dir;
  const auto config = dir.write_config(standin->ini_text());
  const std::vector<std::string> names = {"Ann", "Bartholomew", "Cy", "ABCDEFGHIJKLMNOPQRSTUVWXY"};
  for (int port = 0; port < kPlayers; ++port) {
    const std::string& name = names[static_cast<std::size_t>(port)];
    // Players are numbered as in the window: port 0 is player 1.
    const CliRun r =
        run_cli({"write", "--config", config.string(), std::to_string(port + 1), name});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(
        standin->wait_for_tag(player_tag(port), name.substr(0, Emulator::kNameSize), seconds(3)))
        << port;
  }
}

// corvane-cli find works out the tags of the game from its names, through the mappings
// that Wine laid out, as it does for a native emulator.
TEST_F(WineHostedTest, FindGivesTheTagsFromTheNames) {
  testing::StandinOptions options = testing::wine_standin_options(program_stem() + ".exe");
  options.tags = 0x2468;
  options.extra_args = {"--name", "Ann", "--name", "Bob"};
  const Standin standin(options);
  TempDir dir;
  const auto config = dir.write_config(standin.ini_text());
  const CliRun r = run_cli({"find", "--config", config.string(), "Ann", "Bob"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("  tags = 0x2468\n"), std::string::npos) << r.out;
}

// With no memory pointer configured, find searches all the emulator's writable memory and
// names the stand-in's own pointer first.
TEST_F(WineHostedTest, FindBaseNamesThePointerToTheEmulatedMemory) {
  testing::StandinOptions options = testing::wine_standin_options(program_stem() + ".exe");
  options.tags = 0x2000;
  options.extra_args = {"--name", "Ann", "--name", "Bob"};
  const Standin standin(options);
  TempDir dir;
  const auto config = dir.write_config(standin.ini_text());
  const CliRun r = run_cli({"find", "--config", config.string(), "--find-base", "Ann", "Bob"});
  ASSERT_TRUE(r.status == 0 || r.status == 3) << r.out << r.err;
  const std::size_t first = r.out.find("\n# 1: points at ");
  ASSERT_NE(first, std::string::npos) << r.out;
  std::ostringstream lines;
  lines << "# 1: points at 0x" << std::uppercase << std::hex << standin.memory_base();
  EXPECT_EQ(r.out.find(lines.str()), first + 1) << r.out;
  lines.str("");
  lines << "\nbase = 0x" << std::uppercase << std::hex << standin.base_offset() << "\n";
  EXPECT_EQ(r.out.find(lines.str(), first), r.out.find("\nbase = ", first)) << r.out;
}

// The check words of one game saved, those of another compared: the two offsets are among
// the candidates. The two games run one after the other, as an emulator restarted with
// another game does.
TEST_F(WineHostedTest, FindCompareNamesTheCheckWords) {
  testing::StandinOptions options = testing::wine_standin_options(program_stem() + ".exe");
  options.crc1 = 0x11112222;
  options.crc2 = 0x33334444;
  auto standin = std::make_unique<Standin>(options);
  TempDir dir;
  const auto config = dir.write_config(standin->ini_text());
  const std::string words = (dir.path() / "words").string();
  const CliRun saved = run_cli({"find", "--config", config.string(), "--save", words});
  ASSERT_EQ(saved.status, 0) << saved.out << saved.err;
  standin.reset();
  options.crc1 = 0x55556666;
  options.crc2 = 0x77778888;
  standin = std::make_unique<Standin>(options);

  const CliRun r = run_cli({"find", "--config", config.string(), "--compare", words});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // The likeliest pair, the first printed, is theirs.
  std::ostringstream pair;
  pair << "\ncrc1 = 0x" << std::uppercase << std::hex << standin->crc1_offset() << "\ncrc2 = 0x"
       << standin->crc2_offset() << "\n";
  EXPECT_EQ(r.out.find(pair.str()), r.out.find("\ncrc1 = ")) << r.out;
}

TEST_F(WineHostedTest, ExitIsSeenAtTheNextCheckAndARestartIsAttached) {
  auto standin = start_standin();
  Config config = build_config(standin->ini_text());
  Emulator emu(config.process_config, config.supported_config);
  ASSERT_TRUE(emu.process_is_running());
  EXPECT_EQ(emu.proc->pid, standin->pid());
  EXPECT_EQ(emu.exe, standin->module_base());
  EXPECT_TRUE(emu.rom_is_valid());

  standin->stop();
  EXPECT_FALSE(emu.process_is_running());

  standin = start_standin();
  ASSERT_TRUE(emu.process_is_running());
  EXPECT_EQ(emu.proc->pid, standin->pid());
  EXPECT_EQ(emu.exe, standin->module_base());
  EXPECT_TRUE(emu.rom_is_valid());
}

// Wine's own programs run under the same loader; each is named by its own image, so
// they match only where the configuration names them.
TEST_F(WineHostedTest, WinesServicesAreNamedByTheirOwnImage) {
  const auto standin = start_standin();
  vellox::Vellox search;
  const vellox::Process& found = search.get_process_by_name("services");
  EXPECT_EQ(found.name, "services.exe");
  const std::filesystem::path loader =
      std::filesystem::read_symlink("/proc/" + std::to_string(found.pid) + "/exe");
  EXPECT_EQ(loader.filename(), "wine64");
  EXPECT_NE(found.pid, standin->pid());
}

}  // namespace
}  // namespace corvane
