// corvane-cli: checks corvane.ini and the emulator from a terminal with Corvane's own
// reader, poll and name update.
#ifndef CORVANE_TOOLS_CLI_CLI_COMMANDS_H_
#define CORVANE_TOOLS_CLI_CLI_COMMANDS_H_

#include <ostream>
#include <string>
#include <vector>

namespace corvane::cli {

// Exit statuses besides 0 (success) and 1 (configuration or checking error).
inline constexpr int kNoSupportedRom = 2;    // write, read: nothing written or read
inline constexpr int kConfigProblems = 2;    // config: the file has problems that status,
                                             // write and read would meet later
inline constexpr int kMemoryUnreadable = 3;  // write: memory base 0 or unreadable, nothing
                                             // written; read: an entry not readable in full
inline constexpr int kRomChanged = 4;        // write: another ROM loaded since the check
inline constexpr int kPartlyWritten = 5;     // write: a write failed midway and the old
                                             // bytes could not all be put back
inline constexpr int kNotWritable = 6;       // write: the name field is not in memory the
                                             // emulator can write; nothing written
inline constexpr int kEmulatorEnded = 7;     // write: the emulator ended, or started its
                                             // program again, since the check; nothing written
inline constexpr int kGameChanged = 8;       // write: the game changed during the write;
                                             // the old bytes were put back
inline constexpr int kAnotherWriter = 9;     // write: another Corvane is writing to the
                                             // emulator; nothing written
inline constexpr int kNotHeld = 10;          // write: the emulator could not be paused for
                                             // the write, or not in time; nothing written
inline constexpr int kUsageError = 64;

// Runs the command line `args` (without the program name, each argument UTF-8 text):
//   config [--config FILE]            the three tables and parsed offsets as JSON on
//                                     `out`; each problem check_config finds on a line
//                                     of `err`, and then kConfigProblems
//   status [--config FILE]            one poll: the two status rows and both bases; with
//                                     no emulator attached, any process of its name that
//                                     refused memory access, and what would allow it;
//                                     then what report_name_search says
//   write [--config FILE] PLAYER NAME one poll, then the name update of PLAYER (1 to 4,
//                                     the window's rows); prints the outcome and the name
//                                     as stored
//   read [--config FILE]              one poll, then the names in tag entries 16 to 19
//   --help, -h                        the usage, on `out`
//   --version, -V                     "corvane-cli" and the version, on `out`
// FILE defaults to the corvane.ini that locate_config finds; config prints the file it
// read, and when a search fails, the file or every place tried. "--" ends the options: every
// argument after it is an operand, so that a name may start with "-". Returns the exit
// status; when `out` cannot be flushed at the end, says so on `err` and returns 1, except
// for write, whose status tells what happened to the emulator.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace corvane::cli

#endif  // CORVANE_TOOLS_CLI_CLI_COMMANDS_H_
