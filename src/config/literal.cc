// Integer literals with a base prefix, signed 64-bit.
#include "config/literal.h"

#include <cstdio>
#include <limits>

namespace corvane {
namespace {

constexpr std::string_view kBlanks = " \t\n\r\v\f";

std::string_view strip(std::string_view text) {
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

// The value of `c` as a digit, or a value >= every base when it is none.
unsigned digit_value(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'z') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned>(c - 'A' + 10);
  return 36;
}

// Digits of `base` with single underscores between them; `underscore_first` allows one
// underscore before the first digit (right after a prefix). Returns the magnitude, or
// nullopt when malformed or above `limit`.
std::optional<std::uint64_t> parse_digits(std::string_view digits, unsigned base,
                                          bool underscore_first, std::uint64_t limit) {
  if (underscore_first && !digits.empty() && digits.front() == '_') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  bool after_digit = false;
  for (const char c : digits) {
    if (c == '_') {
      if (!after_digit) return std::nullopt;
      after_digit = false;
      continue;
    }
    const unsigned digit = digit_value(c);
    if (digit >= base) return std::nullopt;
    if (value > (limit - digit) / base) return std::nullopt;
    value = value * base + digit;
    after_digit = true;
  }
  if (!after_digit) return std::nullopt;  // trailing underscore
  return value;
}

unsigned prefix_base(char c) {
  switch (c) {
    case 'x':
    case 'X':
      return 16;
    case 'o':
    case 'O':
      return 8;
    case 'b':
    case 'B':
      return 2;
    default:
      return 0;
  }
}

}  // namespace

std::optional<std::int64_t> parse_integer_literal(std::string_view text) {
  text = strip(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Magnitudes up to 2^63 fit a negative value, one less a positive one.
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  const std::uint64_t limit = negative ? kMax + 1 : kMax;

  std::optional<std::uint64_t> magnitude;
  if (text.size() >= 2 && text[0] == '0' && prefix_base(text[1]) != 0) {
    magnitude = parse_digits(text.substr(2), prefix_base(text[1]), true, limit);
  } else {
    magnitude = parse_digits(text, 10, false, limit);
    // A leading zero would read as octal elsewhere; only an all-zero number may have one.
    if (magnitude && *magnitude != 0 && text.front() == '0') return std::nullopt;
  }
  if (!magnitude) return std::nullopt;
  if (!negative) return static_cast<std::int64_t>(*magnitude);
  if (*magnitude == kMax + 1) return std::numeric_limits<std::int64_t>::min();
  return -static_cast<std::int64_t>(*magnitude);
}

std::string format_offset(std::int64_t value) {
  char text[24];
  const auto magnitude =
      value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  std::snprintf(text, sizeof text, "%s0x%llX", value < 0 ? "-" : "",
                static_cast<unsigned long long>(magnitude));
  return text;
}

}  // namespace corvane
