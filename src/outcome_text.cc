/*
 * Words the result of a name write for the operator. An outcome goes through a switch in which
 * each case returns its own text; a failure gets its reason from failure_reason. Both put the same
 * prefix before the reason, so that only a completed write reads differently.
 */
#include "outcome_text.h"

#include "config/messages.h"

namespace corvane {
namespace {

constexpr const char* kNotWritten = "not written: ";

}  // namespace

std::string describe_outcome(WriteOutcome outcome) {
  switch (outcome) {
    case WriteOutcome::kWritten:
      return "name written.";
    case WriteOutcome::kNoSupportedRom:
      // Wrapping the prefix in std::string is what makes + compile: two char pointers cannot be
      // added.
      return std::string(kNotWritten) + "no supported ROM.";
    case WriteOutcome::kMemoryBaseUnreadable:
      return std::string(kNotWritten) + "the emulator's memory could not be read.";
    case WriteOutcome::kRomChanged:
      return std::string(kNotWritten) + "the game changed since the last check. Try again.";
    case WriteOutcome::kNotWritable:
      return std::string(kNotWritten) + "the name field is not in memory the emulator can write.";
    case WriteOutcome::kEmulatorEnded:
      return std::string(kNotWritten) + "the emulator has ended.";
    case WriteOutcome::kPartlyWritten:
      // The one outcome that changed the game: it must not read like a clean refusal.
      return std::string(kNotWritten) +
             "a write failed midway and the old name could not all be put back; the name "
             "field is partly changed.";
    case WriteOutcome::kGameChanged:
      return std::string(kNotWritten) + "the game changed during the write. Try again.";
    case WriteOutcome::kAnotherWriter:
      return std::string(kNotWritten) + "another Corvane is writing to this emulator.";
    case WriteOutcome::kNotHeld:
      // The one thing the operator can change: what the system allows Corvane to do.
      return std::string(kNotWritten) +
             "the emulator could not be paused for the write; the system refused it.";
  }
  // Reached only by a value that matches no case. The switch has no default, so a compiler that
  // checks enum switches can still point out an enumerator without a text.
  return std::string(kNotWritten) + "unknown outcome.";
}

std::string describe_write_failure(const Failure& failure) {
  return kNotWritten + failure_reason(failure);
}

}  // namespace corvane
