/*
 * Converts between UTF-8 and UTF-16 in two passes: the first call, given no output buffer, returns
 * the size needed, and the second fills a string of that size. The two lenient functions return an
 * empty string when they cannot convert, while the strict one returns nullopt.
 */
#include "base/wide_text_win.h"

#include <windows.h>

#include <limits>

namespace corvane {

std::wstring widen(std::string_view text) {
  // The conversion calls count in int; no text shown in a window is near that.
  if (text.empty() || text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return {};
  }
  const int length = static_cast<int>(text.size());
  // The length is passed explicitly, so no terminator is needed or counted: the two bytes of
  // U+00E9 give a size of 1.
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), size);
  return wide;
}

std::string utf8_from_wide(std::wstring_view wide) {
  if (wide.empty() || wide.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return {};
  }
  const int wide_length = static_cast<int>(wide.size());
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_length, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_length, text.data(), size, nullptr, nullptr);
  return text;
}

std::optional<std::string> strict_utf8_from_wide(std::wstring_view wide) {
  // Tested apart because the conversion call fails for a length of zero, which would turn a valid
  // empty text into nullopt.
  if (wide.empty()) return std::string();
  // Text too long for an int is also nullopt, so it cannot be confused with empty text.
  if (wide.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return std::nullopt;
  }
  const int wide_length = static_cast<int>(wide.size());
  const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), wide_length,
                                       nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::nullopt;
  std::string text(static_cast<std::size_t>(size), '\0');
  if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), wide_length, text.data(),
                          size, nullptr, nullptr) != size) {
    return std::nullopt;
  }
  return text;
}

}  // namespace corvane
