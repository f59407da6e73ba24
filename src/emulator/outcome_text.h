// What a name update did, in the words the operator reads: the window's status bar and
// corvane-cli write say it alike, after "Player N: ".
#ifndef CORVANE_OUTCOME_TEXT_H_
#define CORVANE_OUTCOME_TEXT_H_

#include <string>
#include <string_view>

#include "Vellox/refusal.h"
#include "base/failure.h"
#include "emulator/emulator.h"

namespace corvane {

// "name written." for kWritten when the game stores `typed` as typed, "tag cleared." when
// `typed` is empty or only blanks (the game then shows no name); when it stores
// another form, that form and why, for example
//   name written as "Zo? the Great Long N" (20 characters at most, ASCII only).
// with only the reasons that apply: "20 characters at most" (the name was cut), "ASCII
// only" (a character beyond ASCII became "?"), "no control characters" (a tab, say, became
// "?"). Any other outcome: "not written: " and the reason, for example "not written: no
// supported ROM.".
std::string describe_outcome(WriteOutcome outcome, std::string_view typed);

// What emulator.write_name did, when it gave `outcome` for `typed`: describe_outcome's
// words, with what only the emulator and the system can add. kNotRunning: as
// describe_not_running. kAnotherWriter: the process that kept the turn, when known
// ("another Corvane is writing to this emulator: "corvane-cli" (process 812)."). kNotHeld:
// the debugger that keeps the emulator, when one does ("the emulator is being traced by
// "strace" (process 733); a debugger must let go first."). Asks the system again, so it
// is for a press or a command, never for a poll.
std::string describe_write(const Emulator& emulator, WriteOutcome outcome, std::string_view typed);

// "the emulator is being traced by "strace" (process 733)", naming the process that keeps
// `emulator`'s threads from being held; empty when none does or no emulator is attached.
std::string describe_tracer(const Emulator& emulator);

// Why a process that forbids other processes to read it (RefusedProcess::forbids_readers)
// cannot be written, after its name.
inline constexpr const char* kForbidsReaders =
    "it forbids other processes to read its memory (it made itself non-dumpable); only root "
    "or a program with cap_sys_ptrace may read it";

// `failure` in the words the operator reads, wherever a front end tells it in a line:
// failure_reason's, or for a tag entry out of reach the sum it came from ("the tag
// entry's address (memory base 0xFF000000 + tags + 60 × 16) lies outside what a 32-bit
// program can reach.").
std::string describe_failure(const Failure& failure);

// "not written: " and describe_failure for a write that `failure` stopped before any byte.
std::string describe_write_failure(const Failure& failure);

// Why no emulator is attached, for a press that found none: "the emulator is not
// running.", or in short why a process of its name could not be read (another user's;
// not allowed; a 64-bit program beyond the 32-bit Corvane, which names the zip to take).
// Asks the system again about the processes the last search could not rule out, so it
// is for a press or a command, never for a poll.
std::string describe_not_running(const Emulator& emulator);

// What a press (the window's button, corvane-cli write) did to the emulator: as
// describe_write, and for kNoSupportedRom, when a ROM that corvane.ini does not list is
// loaded, the next step after it (unlisted_rom_step).
std::string describe_press(const Emulator& emulator, WriteOutcome outcome, std::string_view typed);

// For an attached emulator whose ROM the last check read in full but corvane.ini does not
// list: "Add a section [DEADBEEF-00FF00FF] with its tags to corvane.ini (corvane-cli find
// finds them)."; empty otherwise.
std::string unlisted_rom_step(const Emulator& emulator);

// The one line that explains `process`, a process of the emulator's name that could not
// be read, as corvane-cli status prints it: the wider case tells which Corvane to use.
std::string describe_wider(const vellox::RefusedProcess& process);

}  // namespace corvane

#endif  // CORVANE_OUTCOME_TEXT_H_
