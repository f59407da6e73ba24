#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <memory>

#include "child_process.h"
#include "standin.h"
#include "standin_control.h"

namespace corvane::testing::standin_control {

std::string executable_file_name(const std::string& name) {
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower.ends_with(".exe") ? name : name + ".exe";
}

bool request_rom_switch(ChildProcess& child) { return child.write_input("rom\n"); }

bool request_page_drop(ChildProcess& child) { return child.write_input("drop\n"); }

bool request_pause_report(ChildProcess& child) { return child.write_input("pause\n"); }

bool request_execute_again(ChildProcess& /*child*/) { return false; }

namespace {

// Whether `size` bytes from `address` on lie within what a pointer of this build can
// name; a cast beyond that would wrap to another address.
bool addressable(std::uint64_t address, std::size_t size) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uintptr_t>::max();
  return address <= kMax && size <= kMax - address;
}

}  // namespace

std::vector<std::uint8_t> read_memory(int pid, std::uint64_t address, std::size_t size) {
  std::vector<std::uint8_t> bytes;
  if (!addressable(address, size)) return bytes;
  const std::unique_ptr<void, decltype(&::CloseHandle)> process(
      ::OpenProcess(PROCESS_VM_READ, FALSE, static_cast<DWORD>(pid)), &::CloseHandle);
  if (!process) return bytes;
  bytes.resize(size);
  // One call reads nothing when any page of the range is unreadable, so a failed range
  // is read again page by page up to the first page that fails.
  constexpr std::uint64_t kPage = 4096;
  std::size_t got = 0;
  while (got < size) {
    const std::uint64_t at = address + got;
    const std::size_t chunk =
        static_cast<std::size_t>(std::min<std::uint64_t>(size - got, kPage - at % kPage));
    SIZE_T n = 0;
    if (!::ReadProcessMemory(process.get(),
                             reinterpret_cast<LPCVOID>(static_cast<std::uintptr_t>(at)),
                             bytes.data() + got, chunk, &n) ||
        n == 0) {
      break;
    }
    got += n;
  }
  bytes.resize(got);
  return bytes;
}

bool write_memory(int pid, std::uint64_t address, const std::vector<std::uint8_t>& bytes) {
  if (!addressable(address, bytes.size())) return false;
  const std::unique_ptr<void, decltype(&::CloseHandle)> process(
      ::OpenProcess(PROCESS_VM_WRITE | PROCESS_VM_OPERATION, FALSE, static_cast<DWORD>(pid)),
      &::CloseHandle);
  if (!process) return false;
  // No bytes are written wherever the address lies, as on Linux; Wine fails such a call
  // where nothing is mapped.
  if (bytes.empty()) return true;
  SIZE_T written = 0;
  return ::WriteProcessMemory(process.get(),
                              reinterpret_cast<LPVOID>(static_cast<std::uintptr_t>(address)),
                              bytes.data(), bytes.size(), &written) &&
         written == bytes.size();
}

}  // namespace corvane::testing::standin_control

namespace corvane::testing {

std::vector<PageAfter> Standin::page_kinds() {
  return {PageAfter::kUnmapped, PageAfter::kReserved, PageAfter::kNoAccess, PageAfter::kReadOnly,
          PageAfter::kGuard};
}

}  // namespace corvane::testing
