// Turns the bytes of corvane.ini into UTF-8 text with the system's code page.
#ifndef CORVANE_CONFIG_TEXT_DECODE_H_
#define CORVANE_CONFIG_TEXT_DECODE_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "base/failure.h"

namespace corvane {

// Linux: strict UTF-8 (a leading byte-order mark is dropped). Windows: the ANSI code
// page, strictly. Throws Failure "UndecodableText" (line, byte offset in the file) at
// the first byte that the code page cannot decode; the line counts from 1, the offset
// from 0 (the start of a bad UTF-8 sequence).
std::string decode_system_text(std::string_view bytes);

// `bytes` checked to be strict UTF-8, with a leading byte-order mark dropped. Throws
// Failure "UndecodableText" (line, byte offset) at the first ill-formed sequence; the
// offset counts a byte-order mark.
std::string decode_utf8_text(std::string_view bytes);

// The "UndecodableText" failure for the byte at `offset` of `bytes`, with its line number
// counted as the INI reader counts lines ("\n", "\r\n" or "\r" end a line).
Failure undecodable_text(std::string_view bytes, std::size_t offset);

}  // namespace corvane

#endif  // CORVANE_CONFIG_TEXT_DECODE_H_
