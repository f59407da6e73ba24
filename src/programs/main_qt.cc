// The window program: corvane.ini beside the executable, no options, no console output.
#include "app/front_end_qt.h"
#include "driver.h"

int main() {
  corvane::QtFrontEnd ui;
  return corvane::main("corvane.ini", ui);
}
