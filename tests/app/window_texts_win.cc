// window_texts: prints the text of every control of another program's top-level window,
// one line each in UTF-8, in the order the controls were made, so a script can read what
// a Win32 window shows. Usage: window_texts TITLE (the window's exact title, ASCII).
// Status 0 after printing, 1 when no window has that title, 2 on a bad command line.
#include <windows.h>

#include <cstdio>
#include <string>

#include "base/wide_text_win.h"

namespace {

// How long a control may take to answer; a hung program fails the read, not the caller.
constexpr UINT kAnswerMs = 2000;

// The control's text, asked of its own thread (GetWindowTextW does not ask another
// process's controls); empty when it does not answer.
std::wstring text_of(HWND control) {
  DWORD_PTR length = 0;
  if (SendMessageTimeoutW(control, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kAnswerMs, &length) ==
      0) {
    return {};
  }
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  if (SendMessageTimeoutW(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                          SMTO_ABORTIFHUNG, kAnswerMs, &copied) == 0) {
    return {};
  }
  text.resize(copied);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: window_texts TITLE\n", stderr);
    return 2;
  }
  const std::string title = argv[1];
  HWND window = FindWindowW(nullptr, std::wstring(title.begin(), title.end()).c_str());
  if (window == nullptr) return 1;
  // Siblings in z-order, which for controls made one after another is that order.
  for (HWND control = GetWindow(window, GW_CHILD); control != nullptr;
       control = GetWindow(control, GW_HWNDNEXT)) {
    std::printf("%s\n", corvane::utf8_from_wide(text_of(control)).c_str());
  }
  return 0;
}
