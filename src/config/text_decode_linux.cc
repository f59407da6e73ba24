// Linux reads corvane.ini as UTF-8.
#include <string>

#include "config/text_decode.h"

namespace corvane {

std::string decode_system_text(std::string_view bytes) { return decode_utf8_text(bytes); }

}  // namespace corvane
