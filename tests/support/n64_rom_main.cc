// n64-test-rom: writes the homebrew N64 test ROM (see n64_rom.h), for running an N64
// emulator by hand.
//   n64-test-rom OUT.z64 [--crc1 HEX] [--crc2 HEX] [--title TEXT] [NAME...]
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "n64_rom.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: n64-test-rom OUT.z64 [--crc1 HEX] [--crc2 HEX] [--title TEXT] "
                 "[NAME...]\n");
    return 64;
  }
  corvane::testing::N64RomOptions options;
  std::vector<std::string> names;
  try {
    for (int i = 2; i < argc; ++i) {
      const std::string_view arg = argv[i];
      const bool has_value = i + 1 < argc;
      if (arg == "--crc1" && has_value) {
        options.crc1 = static_cast<std::uint32_t>(std::stoul(argv[++i], nullptr, 16));
      } else if (arg == "--crc2" && has_value) {
        options.crc2 = static_cast<std::uint32_t>(std::stoul(argv[++i], nullptr, 16));
      } else if (arg == "--title" && has_value) {
        options.title = argv[++i];
      } else {
        names.emplace_back(arg);
      }
    }
    if (!names.empty()) options.names = names;
    corvane::testing::write_n64_rom(argv[1], options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "n64-test-rom: %s\n", e.what());
    return 1;
  }
  return 0;
}
