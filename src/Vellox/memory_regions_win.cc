// VirtualQueryEx from the lowest address up, one query per region.
#include <windows.h>

#include <cstdint>

#include "Vellox/memory_regions.h"
#include "Vellox/platform_win.h"

namespace vellox::os {

namespace {

constexpr DWORD kReadable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                            PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
constexpr DWORD kWritable =
    PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;

}  // namespace

bool ListMemoryRegions(const ProcessHandle& process, std::vector<MemoryRegion>& regions) {
  regions.clear();
  if (!process) {
    ::SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  const HANDLE handle = process.native()->handle.get();
  Address at = 0;
  for (;;) {
    MEMORY_BASIC_INFORMATION info{};
    // The address is the other process's; it is never dereferenced here.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    const LPCVOID where = reinterpret_cast<LPCVOID>(static_cast<std::uintptr_t>(at));
    if (::VirtualQueryEx(handle, where, &info, sizeof(info)) == 0) {
      // Past the highest address a process may use: the listing is complete. Any other
      // refusal at the first query means the process cannot be asked.
      if (::GetLastError() == ERROR_INVALID_PARAMETER && at != 0) return true;
      return !regions.empty();
    }
    const auto start = static_cast<Address>(reinterpret_cast<std::uintptr_t>(info.BaseAddress));
    const Address end = start + info.RegionSize;
    if (end <= at) return true;
    if (info.State == MEM_COMMIT) {
      const bool guarded = (info.Protect & (PAGE_GUARD | PAGE_NOACCESS)) != 0;
      regions.push_back({start,
                         end,
                         !guarded && (info.Protect & kReadable) != 0,
                         !guarded && (info.Protect & kWritable) != 0,
                         info.Type == MEM_IMAGE,
                         {}});
    }
    at = end;
  }
}

bool ReadMemoryBlock(const ProcessHandle& process, Address address, void* buffer,
                     std::size_t size) {
  return ReadUpTo(process, address, {static_cast<std::uint8_t*>(buffer), size}) == size;
}

}  // namespace vellox::os
