// The window program on Linux: corvane.ini beside the executable or in the XDG
// configuration folders (config_candidates); --help and --version print and end, before
// any display is opened; no other option, no other console output.
#include <cstdio>
#include <string>
#include <vector>

#include "app/front_end_qt.h"
#include "driver.h"
#include "programs/window_options.h"

int main(int argc, char** argv) {
  if (const auto answer = corvane::window_program_answer({argv + 1, argv + argc})) {
    std::fputs(answer->c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  corvane::QtFrontEnd ui;
  return corvane::main("corvane.ini", ui);
}
