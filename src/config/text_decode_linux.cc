// Linux reads corvane.ini as UTF-8: a file that is not UTF-8 fails, whatever it was
// saved in.
#include <string>

#include "config/text_decode.h"

namespace corvane {

std::string decode_system_text(std::string_view bytes) {
  return decode_detected_text(bytes, decode_utf8_text);
}

}  // namespace corvane
