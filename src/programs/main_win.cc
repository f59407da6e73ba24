// The window program: corvane.ini beside the executable, no options, no console.
#include <windows.h>

#include "app/front_end_win.h"
#include "driver.h"

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*command_line*/,
                    int /*show*/) {
  corvane::Win32FrontEnd win32_front_end;
  return corvane::main("corvane.ini", win32_front_end);
}
