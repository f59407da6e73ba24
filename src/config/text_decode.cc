// The parts of decoding that every platform shares: strict UTF-8 and the position of an
// undecodable byte.
#include "config/text_decode.h"

#include <cstdint>
#include <string>

#include "base/failure.h"
#include "base/utf8.h"

namespace corvane {

std::string decode_utf8_text(std::string_view bytes) {
  const std::size_t bad = utf8_error_offset(bytes);
  if (bad != std::string_view::npos) throw undecodable_text(bytes, bad);
  // Editors on Windows like to start UTF-8 files with a byte-order mark; it is no text.
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  if (bytes.substr(0, kBom.size()) == kBom) bytes.remove_prefix(kBom.size());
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
  return Failure("UndecodableText", {line, static_cast<std::int64_t>(offset)});
}

}  // namespace corvane
