#include "n64_rom.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvane::testing {
namespace {

std::uint32_t word_at(const std::vector<std::uint8_t>& rom, std::size_t at) {
  return (std::uint32_t{rom.at(at)} << 24) | (std::uint32_t{rom.at(at + 1)} << 16) |
         (std::uint32_t{rom.at(at + 2)} << 8) | rom.at(at + 3);
}

TEST(N64RomTest, HeaderHoldsTheMarkerTheCheckWordsAndTheTitle) {
  const std::vector<std::uint8_t> rom =
      n64_rom({.crc1 = 0x1234ABCD, .crc2 = 0x00C0FFEE, .title = "GAME A"});
  EXPECT_GE(rom.size(), std::size_t{1} << 20);
  EXPECT_EQ(word_at(rom, 0x00), 0x80371240u);  // the big-endian (.z64) marker
  EXPECT_EQ(word_at(rom, 0x10), 0x1234ABCDu);
  EXPECT_EQ(word_at(rom, 0x14), 0x00C0FFEEu);
  EXPECT_EQ(std::string(rom.begin() + 0x20, rom.begin() + 0x34), "GAME A              ");
}

// The boot code for one name, word for word as the MIPS manual encodes it.
TEST(N64RomTest, BootCodeStoresTheNameWordsAndLoops) {
  const std::vector<std::uint8_t> rom = n64_rom({.names = {"Ada Lovelace"}});
  const std::vector<std::uint32_t> expected = {
      0x3C08A010,                          // lui $t0, 0xA010
      0x3C094164, 0x35296120, 0xAD090000,  // lui $t1, 0x4164; ori $t1, $t1, 0x6120; sw $t1, 0($t0)
      0x3C094C6F, 0x35297665, 0xAD090004,  // "Love" at 4($t0)
      0x3C096C61, 0x35296365, 0xAD090008,  // "lace" at 8($t0)
      0xAD00000C, 0xAD000010,              // sw $zero, 12($t0); sw $zero, 16($t0)
      0x1000FFFF, 0x00000000,              // beq $zero, $zero, -1; nop
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(word_at(rom, 0x40 + 4 * i), expected[i]) << "instruction " << i;
  }
}

TEST(N64RomTest, RefusesWhatTheTableCannotHold) {
  EXPECT_THROW(n64_rom({.names = {std::string(21, 'x')}}), std::invalid_argument);
  EXPECT_THROW(n64_rom({.names = {"a", "b", "c", "d", "e"}}), std::invalid_argument);
  EXPECT_THROW(n64_rom({.title = std::string(21, 'x')}), std::invalid_argument);
}

}  // namespace
}  // namespace corvane::testing
