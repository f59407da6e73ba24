// corvane-cli on Windows: the command line as UTF-16, so that a path or name outside the
// ANSI code page arrives whole; the commands take UTF-8, as on Linux, and print UTF-8.
#include <windows.h>

#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/wide_text_win.h"
#include "cli_commands.h"

namespace {

// A console shows what the commands print as UTF-8 while they run; its own code page is
// given back at the end, since the console outlives the program.
class Utf8Console {
 public:
  Utf8Console() : earlier_(::GetConsoleOutputCP()) {
    if (earlier_ != 0) ::SetConsoleOutputCP(CP_UTF8);
  }
  ~Utf8Console() {
    if (earlier_ != 0) ::SetConsoleOutputCP(earlier_);
  }
  Utf8Console(const Utf8Console&) = delete;
  Utf8Console& operator=(const Utf8Console&) = delete;

 private:
  UINT earlier_;  // 0: no console (output redirected or detached)
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(corvane::utf8_from_wide(argv[i]));
  const Utf8Console console;
  const int status = corvane::cli::run(args, std::cout, std::cerr);
  std::cout.flush();
  std::cerr.flush();
  return status;
}
