// The words for what a name write did, which the window and corvane-cli share.
#include "outcome_text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace corvane {
namespace {

TEST(OutcomeTextTest, OnlyAWrittenNameReadsAsWrittenAndEveryOutcomeHasItsOwnWords) {
  const WriteOutcome all[] = {
      WriteOutcome::kWritten,
      WriteOutcome::kNoSupportedRom,
      WriteOutcome::kMemoryBaseUnreadable,
      WriteOutcome::kRomChanged,
      WriteOutcome::kNotWritable,
      WriteOutcome::kEmulatorEnded,
      WriteOutcome::kPartlyWritten,
      WriteOutcome::kGameChanged,
      WriteOutcome::kAnotherWriter,
      WriteOutcome::kNotHeld,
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
  EXPECT_EQ(describe_outcome(WriteOutcome::kGameChanged),
            "not written: the game changed during the write. Try again.");
  EXPECT_EQ(describe_outcome(WriteOutcome::kAnotherWriter),
            "not written: another Corvane is writing to this emulator.");
}

TEST(OutcomeTextTest, AFailureThatStoppedTheWriteIsToldAsNotWritten) {
  EXPECT_EQ(describe_write_failure(
                Failure("MalformedNumber", {std::string("base"), std::string("0x71b8 ; pointer")})),
            "not written: `base` is not a number ('0x71b8 ; pointer').");
}

}  // namespace
}  // namespace corvane
