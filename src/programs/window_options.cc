/*
 * Chooses by the first argument alone the text to print in place of opening the window; an empty
 * result tells the caller to go on.
 */
#include "programs/window_options.h"

namespace corvane {

std::optional<std::string> window_program_answer(const std::vector<std::string>& args) {
  // Has to come before args[0] is read, which an empty vector does not have.
  if (args.empty()) return std::nullopt;
  if (args[0] == "--help" || args[0] == "-h") {
    return "Usage: corvane [--help | --version]\n"
           "\n"
           "Opens Corvane's window: type up to four player names and press Update Name beside\n"
           "one to write it into the game running in the emulator. Corvane reads corvane.ini\n"
           "beside the program, and on Linux then in $XDG_CONFIG_HOME/corvane\n"
           "(~/.config/corvane) and in corvane/ under each folder of $XDG_CONFIG_DIRS\n"
           "(/etc/xdg). Any other argument is ignored.\n"
           "\n"
           "  --help     print this text and end\n"
           "  --version  print the version and end\n"
           "\n"
           "corvane-cli checks corvane.ini and the emulator from a terminal\n"
           "(corvane-cli --help).\n";
  }
  // The pieces join at compile time, so CORVANE_VERSION must expand to a string literal.
  if (args[0] == "--version" || args[0] == "-V") return "corvane " CORVANE_VERSION "\n";
  return std::nullopt;
}

}  // namespace corvane
