// The parts of decoding that every platform shares: which encoding a file is in, strict
// UTF-8 and the position of an undecodable byte.
#include "config/text_decode.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "base/failure.h"
#include "base/utf8.h"

namespace corvane {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

}  // namespace

TextEncoding detect_text_encoding(std::string_view bytes) {
  // Notepad saves "UTF-16 LE" and "UTF-16 BE" with these marks; FF FE 00 00 (UTF-32 LE)
  // lands here too, which is no loss: it is no more readable than UTF-16.
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
    return TextEncoding::kUtf16;
  }
  if (bytes.starts_with(kUtf8Bom)) return TextEncoding::kUtf8;
  // Text in a single-byte code page with any byte past ASCII is almost never also
  // well-formed UTF-8, so a file that is both was saved as UTF-8. Plain ASCII reads the
  // same either way and stays with the code page.
  const bool beyond_ascii =
      std::any_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) != 0; });
  return beyond_ascii && is_valid_utf8(bytes) ? TextEncoding::kUtf8 : TextEncoding::kCodePage;
}

std::string decode_detected_text(std::string_view bytes,
                                 std::string (*decode_code_page)(std::string_view)) {
  switch (detect_text_encoding(bytes)) {
    case TextEncoding::kUtf16:
      // Decoding it as 8-bit text would only blame its first line's odd bytes.
      throw Failure(FailureKind::kUndecodableText,
                    {std::string("UTF-16"), std::int64_t{1}, std::int64_t{0}});
    case TextEncoding::kUtf8:
      return decode_utf8_text(bytes);
    case TextEncoding::kCodePage:
      break;
  }
  return decode_code_page(bytes);
}

std::string decode_utf8_text(std::string_view bytes) {
  const std::size_t bad = utf8_error_offset(bytes);
  if (bad != std::string_view::npos) throw undecodable_text(bytes, bad);
  // Editors on Windows like to start UTF-8 files with a byte-order mark; it is no text.
  if (bytes.starts_with(kUtf8Bom)) bytes.remove_prefix(kUtf8Bom.size());
  return std::string(bytes);
}

Failure undecodable_text(std::string_view bytes, std::size_t offset) {
  // Lines end with "\n", "\r\n" or "\r", as the INI reader counts them.
  std::int64_t line = 1;
  for (std::size_t i = 0; i < offset && i < bytes.size(); ++i) {
    if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n'))) {
      ++line;
    }
  }
  return Failure(FailureKind::kUndecodableText, {line, static_cast<std::int64_t>(offset)});
}

}  // namespace corvane
