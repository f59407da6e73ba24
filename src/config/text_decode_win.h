// Decoding with a given Windows code page; decode_system_text uses the system's ANSI one
// for a file not saved as UTF-8.
#ifndef CORVANE_CONFIG_TEXT_DECODE_WIN_H_
#define CORVANE_CONFIG_TEXT_DECODE_WIN_H_

#include <string>
#include <string_view>

namespace corvane {

// `bytes` decoded strictly with Windows code page `code_page` (932, 1252, 65001 ...)
// and returned as UTF-8. With the UTF-8 code page a leading byte-order mark is dropped,
// as on Linux. Throws Failure "UndecodableText" (line, byte offset) at the first byte the
// code page cannot map, and Failure "UnknownCodePage" (code_page) for a code page that
// Windows does not have.
std::string decode_code_page_text(std::string_view bytes, unsigned code_page);

}  // namespace corvane

#endif  // CORVANE_CONFIG_TEXT_DECODE_WIN_H_
