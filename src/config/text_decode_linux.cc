// Linux reads corvane.ini as UTF-8.
#include <string>

#include "config/failure.h"
#include "config/text_decode.h"

namespace corvane {

std::string decode_system_text(std::string_view bytes) {
  const std::size_t bad = utf8_error_offset(bytes);
  if (bad != std::string_view::npos) throw undecodable_text(bytes, bad);
  // Editors on Windows like to start UTF-8 files with a byte-order mark; it is no text.
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  if (bytes.substr(0, kBom.size()) == kBom) bytes.remove_prefix(kBom.size());
  return std::string(bytes);
}

}  // namespace corvane
