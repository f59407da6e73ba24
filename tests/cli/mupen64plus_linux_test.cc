// corvane-cli against a real emulator: Debian's Mupen64Plus, headless, on the homebrew N64
// ROM of n64_rom.h, whose boot code puts the players' names into its tag table. Skips
// where Mupen64Plus is not installed, or its core is another build than the one whose
// offsets are written below.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>

#include "child_process.h"
#include "cli_run.h"
#include "config/literal.h"
#include "config/settings.h"
#include "emulator/setup.h"
#include "mupen64plus.h"
#include "n64_rom.h"

namespace corvane::cli_test {
namespace {

using std::chrono::seconds;
using testing::Mupen64Plus;
using testing::n64_stored_name;

// Where Debian's core (libmupen64plus2 2.5.9+341+gf82b37bf-1) keeps what Corvane needs,
// as corvane-cli found it on these ROMs, counted from the core library:
// - `find --find-base "Ada Lovelace" "Grace Hopper"` gave six pointers to RDRAM, each
//   with tags = 0xFFC40, that stayed through restarts and another ROM: 0x119FA00,
//   0x131FA18, 0x14F27D8, 0x14F45A0, 0x14F4680 and 0x14F46E8. The first is taken.
// - `find --save` on game A, then `find --compare` on game B after a restart, listed the
//   header's check words at 0x14F32B0 and 0x14F32B4 (among many pointers that the
//   restart moved). The core keeps the header as the ROM has it, big-endian, so read as
//   host words they come out byte-swapped: game A's CRC1 0x1234ABCD reads CDAB3412.
constexpr char kCoreVersion[] = "2.5.9+341+gf82b37bf-1";
constexpr char kProcessOffsets[] =
    "module = libmupen64plus.so.2.0.0\n"
    "base = 0x119FA00\n"
    "crc1 = 0x14F32B0\n"
    "crc2 = 0x14F32B4\n";

const testing::N64RomOptions kGameA = {.crc1 = 0x1234ABCD, .crc2 = 0x00C0FFEE, .title = "GAME A"};
const testing::N64RomOptions kGameB = {.crc1 = 0x5A5A0101, .crc2 = 0x77886655, .title = "GAME B"};
constexpr char kGameAId[] = "CDAB3412-EEFFC000";
constexpr char kGameBId[] = "01015A5A-55668877";

class Mupen64PlusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = testing::mupen64plus_missing(); !why.empty()) GTEST_SKIP() << why;
    const std::string version =
        testing::run_for_output({"dpkg-query", "-W", "-f=${Version}", "libmupen64plus2"});
    if (version != kCoreVersion) {
      GTEST_SKIP() << "The offsets are those of libmupen64plus2 " << kCoreVersion << ", this is \""
                   << version << "\": find them again as the comment above them says.";
    }
    testing::write_n64_rom(dir_.path() / "a.z64", kGameA);
    testing::write_n64_rom(dir_.path() / "b.z64", kGameB);
  }

  // Starts Mupen64Plus on `rom` (a new process) and waits until its boot code has stored
  // player 1's name.
  void start(const char* rom) {
    emulator_.start(dir_.path() / rom);
    ASSERT_TRUE(emulator_.wait_for_bytes(n64_stored_name("Ada Lovelace"), seconds(20)))
        << emulator_.log();
  }

  // A corvane.ini for this test's Mupen64Plus with `process` in [process] and game A
  // listed; returns its path.
  std::string config(const std::string& process) const {
    return dir_
        .write_config("[process]\nname = " + name_ + "\n" + process + "\n[" + kGameAId +
                      "]\nname = Game A\ntags = 0xFFC40\n")
        .string();
  }

  TempDir dir_;
  std::string name_ = private_name();
  Mupen64Plus emulator_{dir_.path() / "mupen", name_};
};

TEST_F(Mupen64PlusTest, FindsTheTableOfTheGameAndWritesAName) {
  ASSERT_NO_FATAL_FAILURE(start("a.z64"));
  const std::string ini = config(kProcessOffsets);

  const Result found = run_cli({"find", "--config", ini, "Ada Lovelace", "Grace Hopper"});
  EXPECT_EQ(found.status, 0) << found.out << found.err;
  EXPECT_NE(found.out.find("tags = 0xFFC40"), std::string::npos) << found.out;

  const Result status = run_cli({"status", "--config", ini});
  EXPECT_NE(status.out.find("Game ROM: Supported. \"Game A\""), std::string::npos)
      << status.out << status.err;

  const Result written = run_cli({"write", "--config", ini, "1", "Ann"});
  EXPECT_EQ(written.status, 0) << written.out << written.err;
  EXPECT_TRUE(emulator_.wait_for_bytes(n64_stored_name("Ann"), seconds(5)));
  const Result read = run_cli({"read", "--config", ini});
  EXPECT_NE(read.out.find("Player 1 (tag entry 16): \"Ann\"\nPlayer 2 (tag entry 17): \"Grace "
                          "Hopper\"\n"),
            std::string::npos)
      << read.out << read.err;
}

// The check words follow the ROM: after a restart on game B, game A's section no longer
// applies and nothing is written.
TEST_F(Mupen64PlusTest, TellsTheGamesApartAfterARestart) {
  ASSERT_NO_FATAL_FAILURE(start("a.z64"));
  ASSERT_NO_FATAL_FAILURE(start("b.z64"));
  const std::string ini = config(kProcessOffsets);

  const Result status = run_cli({"status", "--config", ini});
  EXPECT_NE(status.out.find(std::string("Game ROM: Not supported. \"") + kGameBId + "\""),
            std::string::npos)
      << status.out << status.err;
  const Result written = run_cli({"write", "--config", ini, "1", "Ann"});
  EXPECT_EQ(written.status, 2) << written.out << written.err;
  EXPECT_FALSE(emulator_.wait_for_bytes(n64_stored_name("Ann"), std::chrono::milliseconds(0)));
}

// The memory pointer written above is among what an unconfigured search proposes.
TEST_F(Mupen64PlusTest, FindBaseProposesTheMemoryPointer) {
  ASSERT_NO_FATAL_FAILURE(start("a.z64"));
  const std::string ini = config("module = libmupen64plus.so.2.0.0\n");

  const Result found =
      run_cli({"find", "--config", ini, "--find-base", "Ada Lovelace", "Grace Hopper"});
  // The likeliest, as lines to paste, the library named as the loader knows it.
  const std::size_t at = found.out.find("\n# 1: points at ");
  ASSERT_NE(at, std::string::npos) << found.out << found.err;
  const std::string likeliest = found.out.substr(at, found.out.find("\n\n", at) - at);
  EXPECT_TRUE(
      likeliest.ends_with("; tags = 0xFFC40; a value alone\nmodule = "
                          "libmupen64plus.so.2\nbase = 0x119FA00"))
      << found.out;
}

// What setup saw, for a failure's message: its last report, the candidates left for the
// memory pointer (the first few) and the check-word pairs.
std::string setup_state(const GameSetup& setup) {
  std::ostringstream text;
  for (const std::string& line : setup.report()) text << line << "\n";
  const std::vector<PointerCandidate>& candidates = setup.base_candidates();
  text << candidates.size() << " base candidates:\n";
  for (std::size_t i = 0; i < candidates.size() && i < 12; ++i) {
    const PointerCandidate& c = candidates[i];
    text << "  " << c.image << " +" << format_offset(static_cast<std::int64_t>(c.offset))
         << " tags " << format_offset(c.tags) << " run " << c.equal_run << "\n";
  }
  text << setup.check_word_pairs().size() << " check-word pairs:\n";
  for (const CheckWordPair& pair : setup.check_word_pairs()) {
    text << "  " << format_offset(static_cast<std::int64_t>(pair.crc1.offset)) << " "
         << format_offset(static_cast<std::int64_t>(pair.crc2.offset))
         << (pair.side_by_side_alone ? " alone" : "") << (pair.printable ? " printable" : "")
         << "\n";
  }
  return text.str();
}

// Setup from the emulator's name alone, answered as a user would: the same ROM in a new
// process, then game B, then game A again. The file it makes must then serve a write.
TEST_F(Mupen64PlusTest, SetupFromTheNameAloneMakesAFileThatWritesAName) {
  ASSERT_NO_FATAL_FAILURE(start("a.z64"));
  GameSetup setup({{"name", name_}}, {"Ada Lovelace", "Grace Hopper"});
  setup.start();
  while (setup.end() == SetupEnd::kRunning) {
    switch (setup.request()) {
      case SetupRequest::kRestartSameGame:
      case SetupRequest::kFirstGameAgain:
        ASSERT_NO_FATAL_FAILURE(start("a.z64"));
        break;
      case SetupRequest::kLoadAnotherGame:
        ASSERT_NO_FATAL_FAILURE(start("b.z64"));
        break;
      case SetupRequest::kNone:
        FAIL() << "No request while setup runs.\n" << setup_state(setup);
    }
    setup.proceed();
  }
  ASSERT_EQ(setup.end(), SetupEnd::kComplete) << setup_state(setup);

  const Config made = build_config(setup.file_text());
  EXPECT_EQ(made.process_config.at("module"), "libmupen64plus.so.2") << setup.file_text();
  ASSERT_TRUE(made.supported_config.contains(kGameAId)) << setup.file_text();
  EXPECT_EQ(option_number(made.supported_config.at(kGameAId), "tags"), 0xFFC40);

  const std::string ini = dir_.write("made.ini", setup.file_text()).string();
  const Result status = run_cli({"status", "--config", ini});
  EXPECT_NE(status.out.find("Game ROM: Supported."), std::string::npos)
      << status.out << status.err << setup.file_text();
  const Result written = run_cli({"write", "--config", ini, "1", "Ann"});
  EXPECT_EQ(written.status, 0) << written.out << written.err;
  EXPECT_TRUE(emulator_.wait_for_bytes(n64_stored_name("Ann"), seconds(5)));
  const Result read = run_cli({"read", "--config", ini});
  EXPECT_NE(read.out.find("Player 1 (tag entry 16): \"Ann\""), std::string::npos)
      << read.out << read.err;
}

}  // namespace
}  // namespace corvane::cli_test
