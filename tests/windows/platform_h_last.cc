// The Windows headers before Vellox's platform header: none of its names may be taken
// by their macros or clash with their declarations. Building this file is the test.
// clang-format off
#include <windows.h>
#include <psapi.h>
// clang-format on
#include "Vellox/Vellox.h"
#include "Vellox/platform.h"

namespace vellox::os {

// Every platform call is reachable under its own name next to the Windows one.
[[maybe_unused]] void uses_both_names_again(ProcessHandle& handle) {
  ProcessId ids[1] = {};
  std::uint32_t bytes = 0;
  ListProcessIds(ids, sizeof(ids), &bytes);
  ProcessHandle again = OpenProcessAgain(OpenProcessById(kVmRead, false, 0), kVmRead, false);
  QueryProcessImagePath(handle);
  Address modules[kMaxPath] = {};
  ListModules(handle, modules, sizeof(modules), &bytes);
  char byte = 0;
  ReadMemory(handle, 0, &byte, 1);
  WriteMemory(handle, 0, &byte, 1);
  ProcessIsRunning(handle);
  CloseProcess(again);
  ::SetLastError(LastError());
  static_assert(kMaxPath == MAX_PATH);
}

}  // namespace vellox::os
