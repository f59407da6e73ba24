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
