// UTF-8 text to and from the UTF-16 text of Windows calls. Windows only.
#ifndef CORVANE_BASE_WIDE_TEXT_WIN_H_
#define CORVANE_BASE_WIDE_TEXT_WIN_H_

#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// UTF-8 `text` as UTF-16; empty for empty text. An ill-formed sequence becomes U+FFFD:
// for text that is only shown.
std::wstring widen(std::string_view text);

// UTF-16 text from Windows as UTF-8; empty for empty text. An unpaired surrogate
// becomes U+FFFD: for text that is only shown.
std::string utf8_from_wide(std::wstring_view wide);

// UTF-16 text from Windows as UTF-8, strictly: nullopt when it is not valid UTF-16 (an
// unpaired surrogate), for text that is compared, where a stand-in character could make
// two different names equal.
std::optional<std::string> strict_utf8_from_wide(std::wstring_view wide);

}  // namespace corvane

#endif  // CORVANE_BASE_WIDE_TEXT_WIN_H_
