// Vellox's platform header before the Windows headers: none of its names may be taken
// by their macros or clash with their declarations. Building this file is the test.
#include "Vellox/platform.h"
// The Windows headers after ours, in this order, is the point of this file.
// clang-format off
#include <windows.h>
#include <psapi.h>
// clang-format on

namespace vellox::os {

// The portable rights and sizes stand for these Windows values.
static_assert(kQueryInformation == PROCESS_QUERY_INFORMATION);
static_assert(kVmOperation == PROCESS_VM_OPERATION);
static_assert(kVmRead == PROCESS_VM_READ);
static_assert(kVmWrite == PROCESS_VM_WRITE);
static_assert(kSynchronize == SYNCHRONIZE);
static_assert(kMaxPath == MAX_PATH);

// Every platform call is reachable under its own name next to the Windows one.
[[maybe_unused]] void uses_both_names(ProcessHandle& handle) {
  ProcessId ids[1] = {};
  std::uint32_t bytes = 0;
  ListProcessIds(ids, sizeof(ids), &bytes);
  ProcessHandle again = OpenProcessAgain(OpenProcessById(kVmRead, false, 0), kVmRead, false);
  QueryProcessImagePath(handle);
  Address modules[1] = {};
  ListModules(handle, modules, sizeof(modules), &bytes);
  char byte = 0;
  ReadMemory(handle, 0, &byte, 1);
  WriteMemory(handle, 0, &byte, 1);
  ProcessIsRunning(handle);
  CloseProcess(again);
  ::SetLastError(LastError());
}

}  // namespace vellox::os
