// How wide an image's pointers are, and how far a PE image spans, told from the ELF or PE
// header bytes at its start.
#include "Vellox/image_header.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace vellox {
namespace {

using Bytes = std::vector<std::uint8_t>;

// An image of `bytes` of which only the first `readable` can be read, as where the header
// runs into a page that is not mapped.
ImageReader reader_of(const Bytes& bytes, std::size_t readable) {
  return [&bytes, readable](std::uint64_t offset, void* buffer, std::size_t size) {
    if (offset > readable || size > readable - offset) return false;
    std::memcpy(buffer, bytes.data() + offset, size);
    return true;
  };
}

Bytes elf(std::uint8_t elf_class) {
  Bytes header(64, 0);
  const Bytes ident = {0x7F, 'E', 'L', 'F', elf_class, 1, 1};
  std::copy(ident.begin(), ident.end(), header.begin());
  return header;
}

// A DOS header pointing at "PE\0\0" at `pe_at`, then a file header and the optional
// header's magic.
Bytes pe(std::uint16_t magic, std::uint32_t pe_at = 0x80) {
  Bytes header(pe_at + 4 + 20 + 2 + 64, 0);
  header[0] = 'M';
  header[1] = 'Z';
  for (int i = 0; i < 4; ++i) header[0x3C + i] = static_cast<std::uint8_t>(pe_at >> (8 * i));
  header[pe_at] = 'P';
  header[pe_at + 1] = 'E';
  header[pe_at + 4 + 20] = static_cast<std::uint8_t>(magic);
  header[pe_at + 4 + 20 + 1] = static_cast<std::uint8_t>(magic >> 8);
  return header;
}

struct HeaderCase {
  const char* label;
  Bytes bytes;
  std::size_t readable;  // how many of them can be read
  std::optional<std::size_t> pointer_size;
};

void PrintTo(const HeaderCase& c, std::ostream* out) { *out << c.label; }

class ImagePointerSize : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(ImagePointerSize, ComesFromTheHeader) {
  const HeaderCase& c = GetParam();
  EXPECT_EQ(image_pointer_size(reader_of(c.bytes, c.readable)), c.pointer_size);
}

Bytes with(Bytes bytes, std::size_t at, std::uint8_t value) {
  bytes.at(at) = value;
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Headers, ImagePointerSize,
    ::testing::Values(HeaderCase{"Elf32", elf(1), 64, 4}, HeaderCase{"Elf64", elf(2), 64, 8},
                      HeaderCase{"ElfOfNoClass", elf(0), 64, std::nullopt},
                      HeaderCase{"ElfOfAnUnknownClass", elf(3), 64, std::nullopt},
                      HeaderCase{"Pe32", pe(0x10B), 1024, 4},
                      HeaderCase{"Pe32Plus", pe(0x20B), 1024, 8},
                      // A ROM image's magic, and the 16-bit one.
                      HeaderCase{"PeRom", pe(0x107), 1024, std::nullopt},
                      HeaderCase{"PeFarIntoTheImage", pe(0x20B, 0x1F00), 0x2000, 8},
                      // A DOS program: "MZ" and no PE signature where its header points.
                      HeaderCase{"DosOnly", with(pe(0x10B), 0x80, 'N'), 1024, std::nullopt},
                      HeaderCase{"SignatureBeyondWhatCanBeRead", pe(0x10B, 0x800), 0x200,
                                 std::nullopt},
                      // e_lfanew near 4 GiB: no sum may wrap to the start of the image.
                      HeaderCase{"SignatureOffsetNearFourGiB",
                                 with(with(pe(0x10B), 0x3F, 0xFF), 0x3E, 0xFF), 1024, std::nullopt},
                      HeaderCase{"MagicCutOff", pe(0x10B), 0x80 + 4 + 20 + 1, std::nullopt},
                      HeaderCase{"ElfCutOffBeforeItsClass", elf(2), 4, std::nullopt},
                      HeaderCase{"NothingReadable", elf(2), 0, std::nullopt},
                      HeaderCase{"NeitherElfNorPe", Bytes(64, 0x90), 64, std::nullopt}),
    [](const auto& test) { return std::string(test.param.label); });

// A PE image's header also says how far the image spans once loaded (SizeOfImage, at the
// same place in both widths); an ELF header says no such thing in one place.
Bytes with_size_of_image(Bytes bytes, std::uint32_t size, std::uint32_t pe_at = 0x80) {
  for (int i = 0; i < 4; ++i) {
    bytes.at(pe_at + 4 + 20 + 56 + i) = static_cast<std::uint8_t>(size >> (8 * i));
  }
  return bytes;
}

TEST(ImageSize, ComesFromAPeHeaderOnly) {
  const Bytes pe32 = with_size_of_image(pe(0x10B), 0x5000);
  const Bytes pe32_plus = with_size_of_image(pe(0x20B), 0x123000);
  EXPECT_EQ(image_size(reader_of(pe32, pe32.size())), 0x5000u);
  EXPECT_EQ(image_size(reader_of(pe32_plus, pe32_plus.size())), 0x123000u);
  EXPECT_EQ(image_size(reader_of(pe32_plus, 0x80 + 4 + 20 + 58)), std::nullopt) << "cut off";
  EXPECT_EQ(image_size(reader_of(elf(2), 64)), std::nullopt);
}

}  // namespace
}  // namespace vellox
