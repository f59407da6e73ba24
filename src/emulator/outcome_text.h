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

// "not written: " and the reason for a write that `failure` stopped before any byte.
std::string describe_write_failure(const Failure& failure);

// Why no emulator is attached, for a press that found none: "the emulator is not
// running.", or in short why a process of its name could not be read (another user's;
// not allowed; a 64-bit program beyond the 32-bit Corvane, which names the zip to take).
// Asks the system again about the processes the last search could not rule out, so it
// is for a press or a command, never for a poll.
std::string describe_not_running(const Emulator& emulator);

// What a press (the window's button, corvane-cli write) did to the emulator: as
// describe_outcome, but for kNotRunning why no emulator is attached
// (describe_not_running), and for kNoSupportedRom, when a ROM that corvane.ini does not
// list is loaded, the next step after it (unlisted_rom_step).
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
