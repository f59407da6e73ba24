// The texts of Win32 windows, for the tests that read what a window or a box shows.
#ifndef CORVANE_TESTS_APP_WINDOW_TEXT_WIN_H_
#define CORVANE_TESTS_APP_WINDOW_TEXT_WIN_H_

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

namespace corvane::testing {

inline std::wstring widen(const std::string& text) {
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

inline std::wstring text_of(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

// Enumeration callback: appends each child window's text to the vector `texts` points at.
inline BOOL CALLBACK collect_text(HWND child, LPARAM texts) {
  reinterpret_cast<std::vector<std::wstring>*>(texts)->push_back(text_of(child));
  return TRUE;
}

}  // namespace corvane::testing

#endif  // CORVANE_TESTS_APP_WINDOW_TEXT_WIN_H_
