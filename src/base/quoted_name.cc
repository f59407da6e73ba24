#include "base/quoted_name.h"

#include <cstdint>
#include <cstdio>

#include "base/utf8.h"

namespace corvane {
namespace {

// Code points that change how the text around them is drawn without being seen.
bool is_hidden_format(std::uint32_t code) {
  return (code >= 0x80 && code <= 0x9F) ||      // C1 controls, U+0085 a line break
         code == 0x061C ||                      // Arabic letter mark
         (code >= 0x200B && code <= 0x200F) ||  // zero-width characters, LRM, RLM
         (code >= 0x2028 && code <= 0x202E) ||  // line and paragraph separators, LRE..RLO
         (code >= 0x2060 && code <= 0x2069) ||  // word joiner ... isolates LRI..PDI
         code == 0xFEFF;                        // zero-width no-break space (BOM)
}

// The code point of the well-formed sequence of `length` bytes at `at`.
std::uint32_t decode(std::string_view text, std::size_t at, std::size_t length) {
  const auto byte = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(text[at + i]));
  };
  if (length == 2) return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
  if (length == 3) return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
  return ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) |
         (byte(3) & 0x3F);
}

void append_escape(std::string& out, const char* format, unsigned value) {
  char escaped[8];
  std::snprintf(escaped, sizeof escaped, format, value);
  out += escaped;
}

}  // namespace

void append_quoted_name(std::string& out, std::string_view name, NameBytes bytes) {
  if (bytes == NameBytes::kStored) {
    while (!name.empty() && name.back() == '\0') name.remove_suffix(1);
  }
  out.reserve(out.size() + name.size() + 2);
  out += '"';
  for (std::size_t at = 0; at < name.size();) {
    const char c = name[at];
    const auto byte = static_cast<unsigned char>(c);
    // A stored name is bytes; text is taken a UTF-8 character at a time.
    const std::size_t length =
        byte < 0x80 || bytes == NameBytes::kStored ? 1 : utf8_char_length(name, at);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte >= 0x20 && byte <= 0x7E) {
      out += c;
    } else if (length == 1) {
      append_escape(out, "\\x%02x", byte);  // a control character, or no UTF-8
    } else if (const std::uint32_t code = decode(name, at, length); is_hidden_format(code)) {
      append_escape(out, "\\u%04x", code);
    } else {
      out.append(name.substr(at, length));
    }
    at += length;
  }
  out += '"';
}

std::string quoted_name(std::string_view name, NameBytes bytes) {
  std::string out;
  append_quoted_name(out, name, bytes);
  return out;
}

std::string shell_quoted(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace corvane
