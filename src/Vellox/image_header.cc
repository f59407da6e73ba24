#include "Vellox/image_header.h"

#include <array>
#include <cstring>

namespace vellox {
namespace {

constexpr std::array<std::uint8_t, 4> kElfMagic = {0x7F, 'E', 'L', 'F'};
constexpr std::size_t kElfClassAt = 4;
constexpr std::uint8_t kElfClass32 = 1;
constexpr std::uint8_t kElfClass64 = 2;

constexpr std::array<std::uint8_t, 2> kDosMagic = {'M', 'Z'};
constexpr std::size_t kPeOffsetAt = 0x3C;  // e_lfanew
constexpr std::array<std::uint8_t, 4> kPeSignature = {'P', 'E', 0, 0};
constexpr std::size_t kFileHeaderSize = 20;  // IMAGE_FILE_HEADER, after the signature
constexpr std::uint16_t kPe32Magic = 0x10B;
constexpr std::uint16_t kPe32PlusMagic = 0x20B;

template <std::size_t N>
bool read_is(const ImageReader& read, std::uint64_t offset,
             const std::array<std::uint8_t, N>& want) {
  std::array<std::uint8_t, N> got{};
  return read(offset, got.data(), N) && got == want;
}

// The little-endian 32-bit value at `offset`, whatever the host.
std::optional<std::uint64_t> read_u32(const ImageReader& read, std::uint64_t offset) {
  std::array<std::uint8_t, 4> at{};
  if (!read(offset, at.data(), at.size())) return std::nullopt;
  return std::uint64_t{at[0]} | std::uint64_t{at[1]} << 8 | std::uint64_t{at[2]} << 16 |
         std::uint64_t{at[3]} << 24;
}

// Where a PE image's optional header starts; nullopt when it is no PE image.
std::optional<std::uint64_t> pe_optional_header(const ImageReader& read) {
  if (!read_is(read, 0, kDosMagic)) return std::nullopt;
  // A 32-bit offset cannot wrap the 64-bit sums below.
  const std::optional<std::uint64_t> signature = read_u32(read, kPeOffsetAt);
  if (!signature || !read_is(read, *signature, kPeSignature)) return std::nullopt;
  return *signature + kPeSignature.size() + kFileHeaderSize;
}

std::optional<std::size_t> pe_pointer_size(const ImageReader& read) {
  const std::optional<std::uint64_t> optional_header = pe_optional_header(read);
  std::array<std::uint8_t, 2> magic{};
  if (!optional_header || !read(*optional_header, magic.data(), magic.size())) {
    return std::nullopt;
  }
  const auto value = static_cast<std::uint16_t>(magic[0] | magic[1] << 8);
  if (value == kPe32Magic) return 4;
  if (value == kPe32PlusMagic) return 8;
  return std::nullopt;
}

}  // namespace

std::optional<std::uint64_t> image_size(const ImageReader& read) {
  // SizeOfImage lies at the same place in the 32-bit and the 64-bit optional header.
  constexpr std::uint64_t kSizeOfImageAt = 56;
  const std::optional<std::uint64_t> optional_header = pe_optional_header(read);
  if (!optional_header) return std::nullopt;
  return read_u32(read, *optional_header + kSizeOfImageAt);
}

std::optional<std::size_t> image_pointer_size(const ImageReader& read) {
  if (read_is(read, 0, kElfMagic)) {
    std::uint8_t elf_class = 0;
    if (!read(kElfClassAt, &elf_class, 1)) return std::nullopt;
    if (elf_class == kElfClass32) return 4;
    if (elf_class == kElfClass64) return 8;
    return std::nullopt;
  }
  return pe_pointer_size(read);
}

}  // namespace vellox
