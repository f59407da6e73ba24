// A homebrew N64 ROM, assembled here by hand, for tests against a real N64 emulator.
//
// Its boot code (ROM 0x40, which the console's boot ROM copies to the RSP's memory and
// runs at 0xA4000040) stores the players' names into the game's tag table in RDRAM and
// then loops forever. The table's entries are 60 bytes apart; player 1's name field is
// entry 16, at RDRAM 0x00100000, so the table starts at RDRAM 0x000FFC40 (tags = 0xFFC40).
// Each name is 20 bytes of ASCII, zero-filled, stored as big-endian words as the console
// stores them.
#ifndef CORVANE_TESTS_SUPPORT_N64_ROM_H_
#define CORVANE_TESTS_SUPPORT_N64_ROM_H_

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace corvane::testing {

// Where the boot code puts the tag table in RDRAM (the `tags` of the game's section).
inline constexpr std::uint32_t kN64Tags = 0x000FFC40;

struct N64RomOptions {
  std::uint32_t crc1 = 0x1234ABCD;  // the header's check words, as the game reports them
  std::uint32_t crc2 = 0x00C0FFEE;
  std::string title = "CORVANE TEST";  // the header's internal name, at most 20 bytes
  // Players 1, 2, ... in tag entries 16, 17, ...: at most 4 names of at most 20 bytes.
  std::vector<std::string> names = {"Ada Lovelace", "Grace Hopper"};
};

// The ROM's bytes in big-endian (.z64) order: the header, the boot code, zeros to 1 MiB.
// Throws std::invalid_argument for a title or name that is too long, or too many names.
std::vector<std::uint8_t> n64_rom(const N64RomOptions& options);

// Writes n64_rom(options) to `path`. Throws std::runtime_error when it cannot.
void write_n64_rom(const std::filesystem::path& path, const N64RomOptions& options);

}  // namespace corvane::testing

#endif  // CORVANE_TESTS_SUPPORT_N64_ROM_H_
