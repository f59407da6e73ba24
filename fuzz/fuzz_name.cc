// Name tags: any typed text becomes exactly 20 bytes of printable ASCII and zeros, and
// printable ASCII comes back as its first 20 characters, zero-padded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "emulator/emulator.h"

namespace {

constexpr std::size_t kField = 20;

bool printable(unsigned char c) { return c >= 0x20 && c <= 0x7E; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const corvane::Bytes field = corvane::Emulator::encode_name(text);
  if (field.size() != kField) std::abort();
  for (const std::uint8_t byte : field) {
    if (byte != 0 && !printable(byte)) std::abort();
  }

  bool all_printable = true;
  for (const char c : text) all_printable = all_printable && printable(c);
  if (all_printable) {
    std::string expected(text.substr(0, kField));
    expected.resize(kField, '\0');
    if (corvane::Emulator::decode_name(field) != expected) std::abort();
  }
  return 0;
}
