// The words for what a name write did, which the window and corvane-cli share.
#include "emulator/outcome_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace corvane {
namespace {

TEST(OutcomeTextTest, OnlyAWrittenNameReadsAsWrittenAndEveryOutcomeHasItsOwnWords) {
  const WriteOutcome all[] = {
      WriteOutcome::kWritten,        WriteOutcome::kNotRunning,
      WriteOutcome::kNoSupportedRom, WriteOutcome::kMemoryBaseUnreadable,
      WriteOutcome::kRomChanged,     WriteOutcome::kNotWritable,
      WriteOutcome::kEmulatorEnded,  WriteOutcome::kPartlyWritten,
      WriteOutcome::kGameChanged,    WriteOutcome::kAnotherWriter,
      WriteOutcome::kNotHeld,
  };
  std::set<std::string> seen;
  for (const WriteOutcome outcome : all) {
    const std::string said = describe_outcome(outcome, "Ann");
    SCOPED_TRACE(said);
    EXPECT_TRUE(seen.insert(said).second) << "two outcomes read alike";
    EXPECT_EQ(said.starts_with("not written: "), outcome != WriteOutcome::kWritten);
    EXPECT_TRUE(said.ends_with("."));
  }
  EXPECT_EQ(describe_outcome(WriteOutcome::kRomChanged, "Ann"),
            "not written: the game changed since the last check. Try again.");
  EXPECT_EQ(describe_outcome(WriteOutcome::kGameChanged, {}),
            "not written: the game changed during the write. Try again.");
  EXPECT_EQ(describe_outcome(WriteOutcome::kAnotherWriter, {}),
            "not written: another Corvane is writing to this emulator.");
}

struct TypedCase {
  const char* label;
  const char* typed;
  const char* said;
};

void PrintTo(const TypedCase& c, std::ostream* out) { *out << c.label; }

class WrittenNameTest : public ::testing::TestWithParam<TypedCase> {};

// The status bar shows the name as the game holds it whenever that is not what was typed.
TEST_P(WrittenNameTest, SaysTheStoredFormAndWhyWhenItDiffers) {
  EXPECT_EQ(describe_outcome(WriteOutcome::kWritten, GetParam().typed), GetParam().said);
}

INSTANTIATE_TEST_SUITE_P(
    Names, WrittenNameTest,
    ::testing::Values(
        TypedCase{"PlainAscii", "Ann", "name written."},
        // An empty or blank name blanks the tag, which can be meant: said as what it does.
        TypedCase{"Empty", "", "tag cleared."}, TypedCase{"Blanks", "   ", "tag cleared."},
        TypedCase{"BlanksPastTheCut", "                         ", "tag cleared."},
        TypedCase{"BlanksAroundAName", "  Ann ", "name written."},
        TypedCase{"TwentyOne", "Abcdefghijklmnopqrstu",
                  "name written as \"Abcdefghijklmnopqrst\" (20 characters at most)."},
        TypedCase{"ExactlyTwentyWithBlanksAndQuotes", "A \"B\" \\ ~ 1234567890", "name written."},
        TypedCase{"BeyondAscii", "Zo\xC3\xAB", "name written as \"Zo?\" (ASCII only)."},
        TypedCase{"OverTwenty", "Alexandra the Magnificent",
                  "name written as \"Alexandra the Magnif\" (20 characters at most)."},
        TypedCase{"Both", "Zo\xC3\xAB the Great Long Name",
                  "name written as \"Zo? the Great Long N\" (20 characters at most, ASCII only)."},
        // Beyond ASCII only past the cut: the stored part is plain.
        TypedCase{"BeyondAsciiOnlyPastTheCut", "Alexandra the Magnificent Zo\xC3\xAB",
                  "name written as \"Alexandra the Magnif\" (20 characters at most)."},
        // Twenty characters, one of them two bytes long: nothing is cut.
        TypedCase{"TwentyCharactersMoreBytes",
                  "Zo\xC3\xAB"
                  "45678901234567890",
                  "name written as \"Zo?45678901234567890\" (ASCII only)."},
        TypedCase{"Tab", "Ann\tBo", "name written as \"Ann?Bo\" (no control characters)."},
        TypedCase{"ByteThatIsNoUtf8", "Ann\xFF", "name written as \"Ann?\" (ASCII only)."}),
    [](const auto& test) { return std::string(test.param.label); });

TEST(OutcomeTextTest, AFailureThatStoppedTheWriteIsToldAsNotWritten) {
  EXPECT_EQ(describe_write_failure(Failure(FailureKind::kMalformedNumber,
                                           {std::string("base"), std::string("0x71b8 ; pointer")})),
            "not written: `base` is not a number ('0x71b8 ; pointer').");
}

TEST(OutcomeTextTest, ATagEntryOutOfReachIsToldAsTheSumItCameFrom) {
  struct Case {
    Failure failure;
    const char* said;
  };
  const Case cases[] = {
      {tag_out_of_reach(0xFF000000, 0x1FFFF40, 16, 4),
       "not written: the tag entry's address (memory base 0xFF000000 + tags + 60 \u00d7 16) "
       "lies outside what a 32-bit program can reach."},
      {tag_out_of_reach(0x7F33B8EC3010, 0x7FFFFFFFFFFFFFFF, 19, 8),
       "not written: the tag entry's address (memory base 0x7F33B8EC3010 + tags + 60 \u00d7 "
       "19) lies outside what a 64-bit program can reach."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(describe_write_failure(c.failure), c.said);
    EXPECT_EQ(c.failure.kind(), FailureKind::kAddressOutOfRange);
  }
}

// The words come from the failure's own data: caught anywhere as a plain Failure and
// copied (as a boundary stores it), it still tells the sum.
TEST(OutcomeTextTest, ATagEntryOutOfReachCopiedAsAFailureIsToldAlike) {
  const Failure thrown = tag_out_of_reach(0xFF000000, 0x1FFFF40, 16, 4);
  std::optional<Failure> caught;
  try {
    throw thrown;
  } catch (...) {
    caught = current_failure();
  }
  ASSERT_TRUE(caught);
  const std::string said = describe_write_failure(*caught);
  EXPECT_EQ(said, describe_write_failure(thrown));
  EXPECT_TRUE(said.starts_with("not written: the tag entry's address")) << said;
  EXPECT_EQ(describe_failure(*caught), said.substr(std::string_view("not written: ").size()));
}

// Without an emulator attached, a press says so rather than "no supported ROM".
TEST(OutcomeTextTest, NoEmulatorAttachedIsNotRunning) {
  Emulator emu({{"name", "no-such-emulator-anywhere"}}, {});
  EXPECT_FALSE(emu.process_is_running());
  EXPECT_EQ(emu.write_name(player_tag(0), "Ann"), WriteOutcome::kNotRunning);
  EXPECT_EQ(describe_not_running(emu), "not written: the emulator is not running.");
}

}  // namespace
}  // namespace corvane
