#include "n64_rom.h"

#include <fstream>
#include <stdexcept>

namespace corvane::testing {
namespace {

constexpr std::size_t kRomSize = 1 << 20;  // emulators refuse ROMs that are too small
constexpr std::size_t kBootStart = 0x40;
constexpr std::size_t kBootEnd = 0x1000;  // the boot ROM copies 0x40..0xFFF
constexpr std::size_t kNameBytes = 20;
constexpr std::uint32_t kEntryBytes = 60;
constexpr std::size_t kMaxPlayers = 4;

// The registers the boot code uses.
constexpr std::uint32_t kZero = 0;
constexpr std::uint32_t kT0 = 8;  // the address of player 1's name field
constexpr std::uint32_t kT1 = 9;  // the word being stored

// The four instructions the boot code needs, encoded as the MIPS manual lays them out.
std::uint32_t lui(std::uint32_t rt, std::uint32_t imm) {  // lui rt, imm
  return (0x0Fu << 26) | (rt << 16) | (imm & 0xFFFFu);
}
std::uint32_t ori(std::uint32_t rt, std::uint32_t rs, std::uint32_t imm) {  // ori rt, rs, imm
  return (0x0Du << 26) | (rs << 21) | (rt << 16) | (imm & 0xFFFFu);
}
std::uint32_t sw(std::uint32_t rt, std::uint32_t offset,
                 std::uint32_t base) {  // sw rt, offset(base)
  return (0x2Bu << 26) | (base << 21) | (rt << 16) | (offset & 0xFFFFu);
}
constexpr std::uint32_t kLoopForever = 0x1000FFFFu;  // beq $zero, $zero, -1 (back to itself)
constexpr std::uint32_t kNop = 0x00000000u;          // nop (the branch's delay slot)

void put_word(std::vector<std::uint8_t>& rom, std::size_t at, std::uint32_t word) {
  for (int shift = 24, i = 0; shift >= 0; shift -= 8, ++i) {
    rom.at(at + i) = static_cast<std::uint8_t>(word >> shift);
  }
}

// The word of `field` at `index`, big-endian: "Ada " is 0x41646120.
std::uint32_t name_word(const std::string& field, std::size_t index) {
  std::uint32_t word = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    word = (word << 8) | static_cast<std::uint8_t>(field[index * 4 + i]);
  }
  return word;
}

}  // namespace

std::vector<std::uint8_t> n64_rom(const N64RomOptions& options) {
  if (options.title.size() > 20) throw std::invalid_argument("the title is longer than 20 bytes");
  if (options.names.size() > kMaxPlayers) throw std::invalid_argument("more than 4 names");
  std::vector<std::uint8_t> rom(kRomSize, 0);

  // The header.
  put_word(rom, 0x00, 0x80371240);  // big-endian marker, PI timings
  put_word(rom, 0x04, 0x0000000F);  // clock rate
  put_word(rom, 0x08, 0x80000400);  // entry point (unused: the boot code never jumps there)
  put_word(rom, 0x0C, 0x00001444);  // release
  put_word(rom, 0x10, options.crc1);
  put_word(rom, 0x14, options.crc2);
  std::string title = options.title;
  title.resize(20, ' ');
  for (std::size_t i = 0; i < title.size(); ++i) rom[0x20 + i] = title[i];
  rom[0x3B] = 'N';  // cartridge
  rom[0x3E] = 'E';  // region

  // The boot code, run from the RSP's memory through KSEG1 (uncached).
  std::vector<std::uint32_t> code;
  code.push_back(lui(kT0, 0xA010));  // lui $t0, 0xA010: $t0 = 0xA0100000, RDRAM 0x00100000
  for (std::size_t player = 0; player < options.names.size(); ++player) {
    std::string field = options.names[player];
    if (field.size() > kNameBytes) throw std::invalid_argument("a name is longer than 20 bytes");
    field.resize(kNameBytes, '\0');
    for (std::size_t index = 0; index < kNameBytes / 4; ++index) {
      const std::uint32_t word = name_word(field, index);
      const auto offset = static_cast<std::uint32_t>(player * kEntryBytes + index * 4);
      if (word == 0) {
        code.push_back(sw(kZero, offset, kT0));  // sw $zero, offset($t0)
        continue;
      }
      code.push_back(lui(kT1, word >> 16));          // lui $t1, high half
      code.push_back(ori(kT1, kT1, word & 0xFFFF));  // ori $t1, $t1, low half
      code.push_back(sw(kT1, offset, kT0));          // sw $t1, offset($t0)
    }
  }
  code.push_back(kLoopForever);  // beq $zero, $zero, -1
  code.push_back(kNop);          // nop
  for (std::size_t i = 0; i < code.size(); ++i) {
    if (kBootStart + 4 * i >= kBootEnd) throw std::invalid_argument("the boot code is too long");
    put_word(rom, kBootStart + 4 * i, code[i]);
  }
  return rom;
}

void write_n64_rom(const std::filesystem::path& path, const N64RomOptions& options) {
  const std::vector<std::uint8_t> rom = n64_rom(options);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(rom.data()), static_cast<std::streamsize>(rom.size()));
  if (!file.flush()) throw std::runtime_error("cannot write the ROM " + path.string());
}

}  // namespace corvane::testing
