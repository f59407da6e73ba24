// The window program on Linux: corvane.ini beside the executable or in the XDG
// configuration folders (config_candidates), no options, no console output.
#include "app/front_end_qt.h"
#include "driver.h"

int main() {
  corvane::QtFrontEnd ui;
  return corvane::main("corvane.ini", ui);
}
