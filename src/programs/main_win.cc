// The window program: corvane.ini beside the executable, no console. --help and --version
// are answered on standard output where it leads somewhere (a pipe, a file, or the console
// of the program that started it), and otherwise in a message box.
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/front_end_win.h"
#include "base/unique_handle_win.h"
#include "base/wide_text_win.h"
#include "driver.h"
#include "programs/window_options.h"

namespace {

void answer(const std::string& text) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  corvane::UniqueHandle console;
  // A window program has no console of its own; it may borrow its starter's.
  if ((out == nullptr || out == INVALID_HANDLE_VALUE) && AttachConsole(ATTACH_PARENT_PROCESS)) {
    console.reset(CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              0, nullptr));
    out = console.get();
  }
  DWORD written = 0;
  if (out == nullptr || out == INVALID_HANDLE_VALUE ||
      WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) == 0) {
    MessageBoxW(nullptr, corvane::widen(text).c_str(), L"Corvane", MB_OK | MB_ICONINFORMATION);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*command_line*/,
                    int /*show*/) {
  std::vector<std::string> args;
  for (int i = 1; i < __argc; ++i) args.push_back(corvane::utf8_from_wide(__wargv[i]));
  if (const auto text = corvane::window_program_answer(args)) {
    answer(*text);
    return 0;
  }
  corvane::Win32FrontEnd win32_front_end;
  return corvane::main("corvane.ini", win32_front_end);
}
