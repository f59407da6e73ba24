// The words for what a name write did, which the window and corvane-cli share.
#include "outcome_text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace corvane {
namespace {

TEST(OutcomeTextTest, OnlyAWrittenNameReadsAsWrittenAndEveryOutcomeHasItsOwnWords) {
  const WriteOutcome all[] = {
      WriteOutcome::kWritten,        WriteOutcome::kNotRunning,
      WriteOutcome::kNoSupportedRom, WriteOutcome::kMemoryBaseUnreadable,
      WriteOutcome::kRomChanged,     WriteOutcome::kNotWritable,
      WriteOutcome::kEmulatorEnded,  WriteOutcome::kPartlyWritten,
  };
  std::set<std::string> seen;
  for (const WriteOutcome outcome : all) {
    const std::string said = describe_outcome(outcome);
    SCOPED_TRACE(said);
    EXPECT_TRUE(seen.insert(said).second) << "two outcomes read alike";
    EXPECT_EQ(said.starts_with("not written: "), outcome != WriteOutcome::kWritten);
    EXPECT_TRUE(said.ends_with("."));
  }
  EXPECT_EQ(describe_outcome(WriteOutcome::kWritten), "name written.");
  EXPECT_EQ(describe_outcome(WriteOutcome::kRomChanged),
            "not written: the game changed since the last check. Try again.");
}

TEST(OutcomeTextTest, AFailureThatStoppedTheWriteIsToldAsNotWritten) {
  EXPECT_EQ(describe_write_failure(
                Failure("MalformedNumber", {std::string("base"), std::string("0x71b8 ; pointer")})),
            "not written: `base` is not a number ('0x71b8 ; pointer').");
}

TEST(OutcomeTextTest, ATagEntryOutOfReachIsToldAsTheSumItCameFrom) {
  struct Case {
    TagOutOfReach failure;
    const char* said;
  };
  const Case cases[] = {
      {TagOutOfReach(0xFF000000, 0x1FFFF40, 16, 4),
       "not written: the tag entry's address (memory base 0xFF000000 + tags + 60 \u00d7 16) "
       "lies outside what a 32-bit program can reach."},
      {TagOutOfReach(0x7F33B8EC3010, 0x7FFFFFFFFFFFFFFF, 19, 8),
       "not written: the tag entry's address (memory base 0x7F33B8EC3010 + tags + 60 \u00d7 "
       "19) lies outside what a 64-bit program can reach."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(describe_write_failure(c.failure), c.said);
    EXPECT_EQ(c.failure.kind(), "AddressOutOfRange");
  }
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
