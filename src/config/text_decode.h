// Turns the bytes of corvane.ini into UTF-8 text with the system's code page.
#ifndef CORVANE_CONFIG_TEXT_DECODE_H_
#define CORVANE_CONFIG_TEXT_DECODE_H_

#include <string>
#include <string_view>

namespace corvane {

// Linux: strict UTF-8 (a leading byte-order mark is dropped). Windows: the ANSI code
// page, strictly. Throws Failure "UndecodableText" (line, byte offset in the file) at
// the first byte that the code page cannot decode.
std::string decode_system_text(std::string_view bytes);

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF).
bool is_valid_utf8(std::string_view text);

}  // namespace corvane

#endif  // CORVANE_CONFIG_TEXT_DECODE_H_
