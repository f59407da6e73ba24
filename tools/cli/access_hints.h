// What corvane-cli tells an operator whose emulator refused access: the ways this system
// allows one program to open another's memory, with the settings in force now.
#ifndef CORVANE_TOOLS_CLI_ACCESS_HINTS_H_
#define CORVANE_TOOLS_CLI_ACCESS_HINTS_H_

#include <string>
#include <vector>

namespace corvane::cli {

// One line for each thing that would let Corvane open another process's memory.
std::vector<std::string> access_hints();

}  // namespace corvane::cli

#endif  // CORVANE_TOOLS_CLI_ACCESS_HINTS_H_
