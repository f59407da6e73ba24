// What corvane-cli tells an operator whose emulator refused access: the ways this system
// allows one program to open another's memory, with the settings in force now.
#ifndef CORVANE_TOOLS_CLI_ACCESS_HINTS_H_
#define CORVANE_TOOLS_CLI_ACCESS_HINTS_H_

#include <string>
#include <vector>

namespace corvane::cli {

// What comes before a command in a hint: a line of its own, under the hint's text (which
// follows "  - "), so that it can be pasted whole.
inline constexpr const char* kCommandIndent = "\n      ";

// One hint for each thing that would let Corvane open another process's memory; one that
// a command sets ends with it, after kCommandIndent.
std::vector<std::string> access_hints();

}  // namespace corvane::cli

#endif  // CORVANE_TOOLS_CLI_ACCESS_HINTS_H_
