// The realistic layout's library (libquorrix-machine.so.1.0.0, quorrix-machine.dll): holds
// the emulated machine, whose offsets count from this library's base.
#include "standin_data.h"

namespace {

// Non-zero, so that it lies in the file-backed data segment rather than in .bss; the
// stand-in fills in the rest at start.
quorrix_standin::MachineData g_machine = {
    {}, 1, 0, 0, {}, 0, 0, 0, quorrix_standin::kMachineConstant, {}, 0, {}};

}  // namespace

QUORRIX_EXPORT quorrix_standin::MachineData* quorrix_machine_data() { return &g_machine; }
