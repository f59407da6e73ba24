// Turns the bytes of corvane.ini into UTF-8 text: UTF-8 as an editor saves it, or, on
// Windows, the system's code page.
#ifndef CORVANE_CONFIG_TEXT_DECODE_H_
#define CORVANE_CONFIG_TEXT_DECODE_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "base/failure.h"

namespace corvane {

// How the bytes of a file are to be read, judged from the bytes alone.
enum class TextEncoding {
  kUtf8,      // starts with the UTF-8 byte-order mark (EF BB BF), or is well-formed
              // UTF-8 holding at least one multi-byte character
  kCodePage,  // anything else: plain ASCII, or bytes that are not UTF-8
  kUtf16,     // starts with a UTF-16 byte-order mark (FF FE or FE FF)
};

// The encoding of `bytes` by the rule above. Pure: the same on every platform.
TextEncoding detect_text_encoding(std::string_view bytes);

// `bytes` decoded by detect_text_encoding: kUtf8 with decode_utf8_text (so ill-formed
// UTF-8 after a byte-order mark fails), kCodePage with `decode_code_page`, and kUtf16
// not at all: it throws Failure "UndecodableText" ('UTF-16', 1, 0), naming the encoding,
// then the line and byte offset of the byte-order mark.
std::string decode_detected_text(std::string_view bytes,
                                 std::string (*decode_code_page)(std::string_view));

// corvane.ini's text, by decode_detected_text with the system's code page: on Linux,
// UTF-8 (so a file that is not UTF-8 fails as decode_utf8_text does); on Windows, the
// ANSI code page, strictly. Throws Failure "UndecodableText" (line, byte offset in the
// file) at the first byte that cannot be decoded, the line counting from 1 and the offset
// from 0 (the start of a bad UTF-8 sequence), or ('UTF-16', 1, 0) for a UTF-16 file.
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
