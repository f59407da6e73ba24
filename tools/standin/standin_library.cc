// The stand-in's library: holds the emulator's data when the stand-in runs with
// "--data-in library", so that its offsets count from this library's base, not the
// executable's.
#include "standin_data.h"

namespace {

// Non-zero, so that it lies in the file-backed data segment rather than in .bss.
quorrix_standin::EmulatorData g_data = {1, 1, 1, {}};

}  // namespace

QUORRIX_EXPORT quorrix_standin::EmulatorData* quorrix_core_data() { return &g_data; }
