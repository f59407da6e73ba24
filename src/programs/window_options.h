// The window program's answers to --help and --version: a desktop program prints them and
// ends, rather than opening its window. No other argument changes what it does.
#ifndef CORVANE_PROGRAMS_WINDOW_OPTIONS_H_
#define CORVANE_PROGRAMS_WINDOW_OPTIONS_H_

#include <optional>
#include <string>
#include <vector>

namespace corvane {

// For a first argument "--help" (or "-h"): the usage; "--version" (or "-V"): "corvane"
// and the version; each ending in a line break. nullopt for anything else, including no
// argument: the window opens and the arguments are ignored, as always.
std::optional<std::string> window_program_answer(const std::vector<std::string>& args);

}  // namespace corvane

#endif  // CORVANE_PROGRAMS_WINDOW_OPTIONS_H_
