// The stand-in's library: holds the emulator's data when the stand-in runs with
// "--data-in library", so that its offsets count from this library's base, not the
// executable's.
#include "standin_data.h"

#ifdef _WIN32
#define QUORRIX_EXPORT extern "C" __declspec(dllexport)
#else
#define QUORRIX_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

// Non-zero, so that it lies in the file-backed data segment rather than in .bss.
quorrix_standin::EmulatorData g_data = {1, 1, 1, {}};

}  // namespace

QUORRIX_EXPORT quorrix_standin::EmulatorData* quorrix_core_data() { return &g_data; }
