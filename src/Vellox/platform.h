// The operating-system calls under Vellox, shaped like the Windows process and memory
// services they stand for. One implementation per platform (platform_linux.cc,
// platform_win.cc), picked by the build. No OS header is visible here.
#ifndef CORVANE_VELLOX_PLATFORM_H_
#define CORVANE_VELLOX_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vellox::os {

using ProcessId = std::uint32_t;
using Address = std::uint64_t;
using ErrorCode = std::uint32_t;
using AccessRights = std::uint32_t;

inline constexpr AccessRights PROCESS_QUERY_INFORMATION = 0x400;
inline constexpr AccessRights PROCESS_VM_OPERATION = 0x8;
inline constexpr AccessRights PROCESS_VM_READ = 0x10;
inline constexpr AccessRights PROCESS_VM_WRITE = 0x20;
inline constexpr std::uint32_t MAX_PATH = 260;

// Highest address another process's memory can be reached at through this platform.
extern const Address kMaxAddress;

// On Linux executables rarely end in ".exe", so a search for "name.exe" also accepts
// the bare "name" there; on Windows it does not.
extern const bool kMatchesBareNames;

// An owned process handle; empty when an open failed. Closing happens in the destructor
// or by CloseHandle. The platform decides what it holds (Windows: a HANDLE; Linux: a
// descriptor of /proc/<pid> that pins the process, and one of /proc/<pid>/mem).
class ProcessHandle {
 public:
  struct Native;

  ProcessHandle() noexcept;
  explicit ProcessHandle(std::unique_ptr<Native> native) noexcept;
  ProcessHandle(ProcessHandle&&) noexcept;
  ProcessHandle& operator=(ProcessHandle&&) noexcept;
  ~ProcessHandle();

  explicit operator bool() const noexcept { return native_ != nullptr; }
  Native* native() const noexcept { return native_.get(); }
  std::unique_ptr<Native> release() noexcept;

 private:
  std::unique_ptr<Native> native_;
};

// Fills `ids` (room for `bytes` / 4 ids) with the ids of running processes and sets
// `bytes_returned` to the bytes filled. Returns false when the list cannot be read.
bool EnumProcesses(ProcessId* ids, std::uint32_t bytes, std::uint32_t* bytes_returned);

// Opens process `pid` with `access`. Returns an empty handle on failure (GetLastError
// tells why). After the process exits, every call through the handle fails; it never
// reaches a later process that got the same id.
ProcessHandle OpenProcess(AccessRights access, bool inherit_handle, ProcessId pid);

// Writes the path of the process's executable, zero-terminated and cut to `size` - 1
// characters, and returns its length; 0 on failure (no executable, process gone).
std::uint32_t GetProcessImageFileNameA(const ProcessHandle& process, char* buffer,
                                       std::uint32_t size);

// Releases `handle` and leaves it empty. Returns false when it was already empty.
bool CloseHandle(ProcessHandle& handle);

// The calling thread's last platform error code.
ErrorCode GetLastError();

// Fills `modules` (room for `bytes` / sizeof(Address)) with the load addresses of the
// process's modules, the executable's own first, and sets `bytes_needed`. Returns false
// without the read right or when the process is gone.
bool EnumProcessModules(const ProcessHandle& process, Address* modules, std::uint32_t bytes,
                        std::uint32_t* bytes_needed);

// Copies `size` bytes at `address` of the process into `buffer`. True only when all
// `size` bytes were copied.
bool ReadProcessMemory(const ProcessHandle& process, Address address, void* buffer,
                       std::size_t size);

// Copies `size` bytes from `buffer` to `address` of the process. True only when all
// `size` bytes were copied.
bool WriteProcessMemory(const ProcessHandle& process, Address address, const void* buffer,
                        std::size_t size);

// True when a process with id `pid` exists and has not exited (a zombie is absent).
bool ProcessExists(ProcessId pid);

}  // namespace vellox::os

#endif  // CORVANE_VELLOX_PLATFORM_H_
