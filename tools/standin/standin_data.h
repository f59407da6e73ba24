// What Corvane reads at offsets from a module base: the emulator's pointer to its emulated
// memory, as wide as the program's own pointers, and the two ROM check words. The stand-in
// keeps it in its executable or, as many emulators keep their emulated machine, in a
// library it loads (standin_library.cc); in the realistic layout, in a versioned library
// among words that look alike (standin_machine_library.cc).
#ifndef CORVANE_TOOLS_STANDIN_STANDIN_DATA_H_
#define CORVANE_TOOLS_STANDIN_STANDIN_DATA_H_

#include <array>
#include <cstddef>
#include <cstdint>

namespace quorrix_standin {

// With --pointer-slot random, the memory pointer lies in one of these, chosen at start,
// and the usual field holds 0: no offset keeps the pointer from one run to the next.
inline constexpr std::size_t kPointerSlots = 64;
using PointerSlots = std::array<std::uintptr_t, kPointerSlots>;

struct EmulatorData {
  std::uintptr_t memory;  // host address of the emulated memory
  std::uint32_t crc1;
  std::uint32_t crc2;
  PointerSlots slots;
};

// The emulated machine of the realistic layout, as an emulator's own struct holds it: the
// fields Corvane reads among words that a search for them must tell apart. Each group of
// fields stages one thing a search meets in a real emulator's data.
struct MachineData {
  // Pointers into the emulated memory that move with the game: game 1, the memory base;
  // game 2, the memory base + kClusterShift.
  std::array<std::uintptr_t, 8> cluster;
  std::uintptr_t counter;     // one more at every turn of the loop
  std::uintptr_t heap_block;  // a block of this run's heap: another each run
  std::uint32_t random_word;  // chosen at start
  std::array<char, 4> title;  // "QRX1" or "QRX2", as the game
  // Alone: neither neighbour holds the same value.
  std::uintptr_t memory;
  std::uint32_t crc1;
  std::uint32_t crc2;
  std::uint32_t constant;  // never changes
  std::array<std::uint8_t, 256> gap;
  std::uint32_t serial;  // depends on the game; no byte of it is printable
  PointerSlots slots;
};

inline constexpr std::uintptr_t kClusterShift = 0x2000;
inline constexpr std::uint32_t kMachineConstant = 0x13579BDF;

// The decoy library's page: a read-only page-sized table the stand-in fills with the
// players' names at start, so that a search for the names meets a second table outside
// the emulated memory.
inline constexpr std::size_t kDecoyPageSize = 4096;

// The names of the functions by which the libraries hand out their data.
inline constexpr const char* kLibraryDataFunction = "quorrix_core_data";
inline constexpr const char* kMachineDataFunction = "quorrix_machine_data";
inline constexpr const char* kDecoyPageFunction = "quorrix_decoy_page";

}  // namespace quorrix_standin

// What the stand-in's libraries hand out, by a name it looks up.
#ifdef _WIN32
#define QUORRIX_EXPORT extern "C" __declspec(dllexport)
#else
#define QUORRIX_EXPORT extern "C" __attribute__((visibility("default")))
#endif

#endif  // CORVANE_TOOLS_STANDIN_STANDIN_DATA_H_
