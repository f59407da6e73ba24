// Vellox's platform header before the Windows headers: none of its names may be taken
// by their macros or clash with their declarations. Building this file is the test.
#include "Vellox/platform.h"
// The Windows headers after ours, in this order, is the point of this file.
// clang-format off
#include <windows.h>
#include <psapi.h>
// clang-format on

namespace vellox::os {

// The portable rights stand for these Windows values.
static_assert(kQueryInformation == PROCESS_QUERY_INFORMATION);
static_assert(kVmOperation == PROCESS_VM_OPERATION);
static_assert(kVmRead == PROCESS_VM_READ);
static_assert(kVmWrite == PROCESS_VM_WRITE);
static_assert(kSynchronize == SYNCHRONIZE);

// Every platform call is reachable under its own name next to the Windows one.
[[maybe_unused]] void uses_both_names(ProcessHandle& handle) {
  ProcessId ids[1] = {};
  ListProcessIds(ids);
  ProcessHandle again = OpenProcessAgain(OpenProcessById(kVmRead, 0), kVmRead);
  QueryProcessImagePath(handle);
  std::vector<Address> modules;
  ListModules(handle, modules);
  std::uint8_t byte[1] = {};
  ReadUpTo(handle, 0, byte);
  WriteUpTo(handle, 0, byte);
  ProcessIsRunning(handle);
  CloseProcess(again);
  ::SetLastError(LastError());
}

}  // namespace vellox::os
