// Number literals: any text either fails or gives a value that reads back the same when
// written in decimal and in hexadecimal.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "config/literal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto value = corvane::parse_integer_literal(text);
  if (!value) return 0;
  if (corvane::parse_integer_literal(std::to_string(*value)) != value) std::abort();
  // Hexadecimal with the sign written apart, as the magnitude of INT64_MIN has no int64.
  const std::uint64_t magnitude =
      *value < 0 ? ~static_cast<std::uint64_t>(*value) + 1 : static_cast<std::uint64_t>(*value);
  char hex[32];
  std::snprintf(hex, sizeof hex, "%s0x%llX", *value < 0 ? "-" : "",
                static_cast<unsigned long long>(magnitude));
  if (corvane::parse_integer_literal(hex) != value) std::abort();
  return 0;
}
