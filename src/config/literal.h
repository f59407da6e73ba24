// Integer literals as written for offsets in corvane.ini.
#ifndef CORVANE_CONFIG_LITERAL_H_
#define CORVANE_CONFIG_LITERAL_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// Parses `text` as an integer literal: blanks around it ignored, an optional "+" or "-",
// then "0x"/"0X" (hex), "0o"/"0O" (octal), "0b"/"0B" (binary) or no prefix (decimal).
// Single underscores may separate digits and may follow a prefix. A decimal number
// other than zero may not start with "0" ("00" and "0_0" are zero).
// Returns nullopt for anything else, including a value outside the signed 64-bit range.
std::optional<std::int64_t> parse_integer_literal(std::string_view text);

// `value` as corvane.ini writes an offset, which parse_integer_literal reads back:
// "0x8F000", "-0x10".
std::string format_offset(std::int64_t value);

}  // namespace corvane

#endif  // CORVANE_CONFIG_LITERAL_H_
