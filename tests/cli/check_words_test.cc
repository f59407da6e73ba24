// corvane-cli find --save and --compare against the stand-in, run in-process: the check
// words that tell two games apart.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <sstream>
#include <string>

#include "cli_run.h"

namespace corvane {
namespace {

using namespace cli_test;

// The check words differ between the two games and stay still while each runs: they are
// the likeliest pair, ready to paste, with both games' values.
TEST(CliFindCheckWords, NamesTheWordsThatTellTwoGamesApart) {
  StandinWithConfig s(StandinOptions{
      .crc1 = 0x11112222, .crc2 = 0x33334444, .other_crc1 = 0x55556666, .other_crc2 = 0x77778888});
  TempDir dir;
  const std::string words = (dir.path() / "words").string();
  const Result saved = run_cli({"find", "--config", s.config(), "--save", words});
  ASSERT_EQ(saved.status, 0) << saved.err;
  EXPECT_NE(saved.out.find("Next: load another game"), std::string::npos) << saved.out;
  s.standin.switch_rom();

  const Result r = run_cli({"find", "--config", s.config(), "--compare", words});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // The first pair printed is the one to paste.
  std::ostringstream pair;
  pair << "11112222 -> 55556666, 33334444 -> 77778888\ncrc1 = 0x" << std::uppercase << std::hex
       << s.standin.crc1_offset() << "\ncrc2 = 0x" << s.standin.crc2_offset() << "\n";
  const std::size_t first = r.out.find("crc1 = ");
  ASSERT_NE(first, std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(pair.str()) + pair.str().find("crc1 = "), first) << r.out;
  EXPECT_NE(r.out.find("status should show its identifier"), std::string::npos) << r.out;
}

TEST(CliFindCheckWords, CompareNeedsASavedFile) {
  const StandinWithConfig s;
  TempDir dir;
  const Result r =
      run_cli({"find", "--config", s.config(), "--compare", (dir.path() / "none").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot be read"), std::string::npos) << r.err;
}

// Many words that change with the game: 20 more pairs after the likeliest, then how many
// are left; --all lists every one.
TEST(CliFindCheckWords, AllListsEveryPair) {
  StandinWithConfig s;
  TempDir dir;
  const std::string words = (dir.path() / "words").string();
  ASSERT_EQ(run_cli({"find", "--config", s.config(), "--save", words}).status, 0);
  // Made-up saved words where the stand-in keeps zeros after its check words (its slots
  // for a memory pointer): each differs from what the game now loaded holds.
  std::ofstream(words, std::ios::app) << [&] {
    std::ostringstream lines;
    for (std::uint64_t word = 0; word < 30; ++word) {
      lines << std::hex << s.standin.crc2_offset() + 4 + 4 * word << " 5A5A5A5A\n";
    }
    return lines.str();
  }();
  const Result some = run_cli({"find", "--config", s.config(), "--compare", words});
  const Result all = run_cli({"find", "--config", s.config(), "--compare", words, "--all"});
  EXPECT_NE(some.out.find("more (--all lists them)"), std::string::npos) << some.out;
  EXPECT_EQ(all.out.find("more (--all lists them)"), std::string::npos) << all.out;
  EXPECT_GT(all.out.size(), some.out.size());
  EXPECT_EQ(run_cli({"find", "--config", s.config(), "--save", words, "--all"}).status, 64);
}

}  // namespace
}  // namespace corvane
