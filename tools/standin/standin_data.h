// What Corvane reads at offsets from a module base: the emulator's pointer to its emulated
// memory, as wide as the program's own pointers, and the two ROM check words. The stand-in
// keeps it in its executable or, as many emulators keep their emulated machine, in a
// library it loads (standin_library.cc).
#ifndef CORVANE_TOOLS_STANDIN_STANDIN_DATA_H_
#define CORVANE_TOOLS_STANDIN_STANDIN_DATA_H_

#include <cstdint>

namespace quorrix_standin {

struct EmulatorData {
  std::uintptr_t memory;  // host address of the emulated memory
  std::uint32_t crc1;
  std::uint32_t crc2;
};

// The name of the function by which the library hands out its EmulatorData.
inline constexpr const char* kLibraryDataFunction = "quorrix_core_data";

}  // namespace quorrix_standin

#endif  // CORVANE_TOOLS_STANDIN_STANDIN_DATA_H_
