// The decoy library (libquorrix-decoy.so, quorrix-decoy.dll): a page of read-only data
// that the stand-in makes writable for a moment at start to put a copy of the tag table's
// names there, as a game's read-only data may hold names that are not the ones it shows.
#include "standin_data.h"

namespace {

struct alignas(quorrix_standin::kDecoyPageSize) DecoyPage {
  std::array<std::uint8_t, quorrix_standin::kDecoyPageSize> bytes;
};

// Initialised, so that it lies in the read-only data of the file; a page of its own, so
// that changing its protection touches nothing else.
const DecoyPage g_page = {{0xDE, 0xC0}};

}  // namespace

QUORRIX_EXPORT const void* quorrix_decoy_page() { return &g_page; }
