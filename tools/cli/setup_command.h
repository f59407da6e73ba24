// corvane-cli setup: from the players' names a game shows to a complete corvane.ini, for an
// emulator nobody has configured. Asks the user, one line each on standard output, to
// restart the emulator and to switch games, and reads one line from standard input after
// each. Only reads the emulator.
#ifndef CORVANE_TOOLS_CLI_SETUP_COMMAND_H_
#define CORVANE_TOOLS_CLI_SETUP_COMMAND_H_

#include <cstdint>
#include <filesystem>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "config/settings.h"

namespace corvane::cli {

struct SetupCall {
  Settings process;                             // [process] as known: "name" at least
  std::vector<std::string> names;               // players 1, 2, ...; one to four
  std::uint64_t span = 0;                       // how far below a table its memory base may lie
  std::optional<std::filesystem::path> output;  // --output FILE; standard output without
  bool progress = false;                        // a progress line on `err` for long searches
};

// Runs setup's steps, the requests between them on `out`, each answered by a line of
// `in`; what each step found on `err`. Complete: the file on `out` (or in `output`, a new
// file only) and 0. Otherwise kNoHit, kSeveralHits, kInputEnded (then what was found and
// the step left, nothing written), kOutputExists, or 1.
int run_setup(const SetupCall& call, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace corvane::cli

#endif  // CORVANE_TOOLS_CLI_SETUP_COMMAND_H_
