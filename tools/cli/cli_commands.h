// corvane-cli: checks corvane.ini and the emulator from a terminal with Corvane's own
// reader, poll and name update.
#ifndef CORVANE_TOOLS_CLI_CLI_COMMANDS_H_
#define CORVANE_TOOLS_CLI_CLI_COMMANDS_H_

#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "exit_statuses.h"

namespace corvane::cli {

// The names of the commands, in the order the usage lists them.
std::vector<std::string_view> command_names();

// Runs the command line `args` (without the program name, each argument UTF-8 text): one
// of the commands, each reading the corvane.ini that locate_config finds or the file after
// --config, or --help (-h) or --version (-V) alone. The usage (--help) says what each
// command prints, and the exit statuses are those of exit_statuses.h. config prints the
// file it read, and when a search fails, the file or every place tried. "--" ends the
// options: every argument after it is an operand, so that a name may start with "-".
// Returns the exit status; when `out` cannot be flushed at the end, says so on `err` and
// returns 1, except for write, whose status tells what happened to the emulator.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// As above, with setup's answers read from `in` rather than standard input.
int run(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
        std::ostream& err);

}  // namespace corvane::cli

#endif  // CORVANE_TOOLS_CLI_CLI_COMMANDS_H_
