// Checking and walking UTF-8 text.
#ifndef CORVANE_BASE_UTF8_H_
#define CORVANE_BASE_UTF8_H_

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace corvane {

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF).
bool is_valid_utf8(std::string_view text);

// Offset of the first byte of the first ill-formed UTF-8 sequence in `text`, or npos.
std::size_t utf8_error_offset(std::string_view text);

// Length in bytes of the character that starts at `text[at]`: that of its well-formed
// sequence, or 1 for a byte that starts none, so that every bad byte counts as one
// character. `at` must lie inside `text`.
std::size_t utf8_char_length(std::string_view text, std::size_t at);

// `path` as UTF-8 text, whatever the system's narrow code page (a plain string() would
// be in the ANSI code page on Windows).
std::string utf8_text(const std::filesystem::path& path);

}  // namespace corvane

#endif  // CORVANE_BASE_UTF8_H_
