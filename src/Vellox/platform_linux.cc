// The process and memory services on Linux, through /proc. A handle holds a descriptor of
// /proc/<pid>, which stays tied to that one process: once it exits, lookups and memory
// access through the descriptor fail, even when a new process gets the same id.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "Vellox/platform.h"
#include "Vellox/unique_fd.h"

namespace vellox::os {

const Address kMaxAddress = std::numeric_limits<std::int64_t>::max();  // largest off_t
const bool kMatchesBareNames = true;

struct ProcessHandle::Native {
  UniqueFd dir;  // /proc/<pid>
  UniqueFd mem;  // /proc/<pid>/mem; none without a read or write right
  AccessRights access = 0;
};

ProcessHandle::ProcessHandle() noexcept = default;
ProcessHandle::ProcessHandle(std::unique_ptr<Native> native) noexcept
    : native_(std::move(native)) {}
ProcessHandle::ProcessHandle(ProcessHandle&&) noexcept = default;
ProcessHandle& ProcessHandle::operator=(ProcessHandle&&) noexcept = default;
ProcessHandle::~ProcessHandle() = default;
std::unique_ptr<ProcessHandle::Native> ProcessHandle::release() noexcept {
  return std::move(native_);
}

namespace {

std::string proc_path(ProcessId pid) { return "/proc/" + std::to_string(pid); }

// The whole of file `name`, opened relative to `dir`; nullopt when it cannot be read.
std::optional<std::string> read_file_at(int dir, const char* name) {
  const UniqueFd fd(::openat(dir, name, O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  std::string text;
  char chunk[4096];
  for (;;) {
    const ssize_t got = ::read(fd.get(), chunk, sizeof(chunk));
    if (got == 0) return text;
    if (got < 0 && errno != EINTR) return std::nullopt;
    if (got > 0) text.append(chunk, static_cast<std::size_t>(got));
  }
}

// Moves `size` bytes between `buffer` and the process's memory at `address` with
// pread or pwrite, continuing after short transfers. True only when all of it moved.
template <typename Buffer, typename Transfer>
bool transfer_all(const ProcessHandle& process, Address address, Buffer* buffer, std::size_t size,
                  Transfer transfer) {
  const ProcessHandle::Native* native = process.native();
  if (native == nullptr) {
    errno = EBADF;
    return false;
  }
  if (!native->mem) {
    errno = EACCES;
    return false;
  }
  if (address > kMaxAddress || size > kMaxAddress - address) {
    errno = EFAULT;
    return false;
  }
  std::size_t done = 0;
  while (done < size) {
    const ssize_t moved =
        transfer(native->mem.get(), buffer + done, size - done, static_cast<off_t>(address + done));
    if (moved < 0 && errno == EINTR) continue;
    if (moved <= 0) {
      if (moved == 0) errno = EIO;  // unmapped, or the process has exited
      return false;
    }
    done += static_cast<std::size_t>(moved);
  }
  return true;
}

// A mapping of a file into a process: where it starts and which file it is.
struct Mapping {
  Address start = 0;
  dev_t device = 0;
  ino_t inode = 0;

  bool same_file(const Mapping& other) const {
    return device == other.device && inode == other.inode;
  }
};

// Reads one line of a maps file, "start-end perms offset major:minor inode [path]".
// False for a line of another shape and for anonymous memory (inode 0).
bool parse_file_mapping(const char* line, Mapping& mapping) {
  std::uint64_t start = 0;
  unsigned major_id = 0;
  unsigned minor_id = 0;
  std::uint64_t inode = 0;
  if (std::sscanf(line, "%" SCNx64 "-%*x %*s %*s %x:%x %" SCNu64, &start, &major_id, &minor_id,
                  &inode) != 4 ||
      inode == 0) {
    return false;
  }
  mapping = {start, makedev(major_id, minor_id), static_cast<ino_t>(inode)};
  return true;
}

}  // namespace

bool EnumProcesses(ProcessId* ids, std::uint32_t bytes, std::uint32_t* bytes_returned) {
  const std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
  if (!proc) return false;
  const std::uint32_t room = bytes / sizeof(ProcessId);
  std::uint32_t count = 0;
  errno = 0;
  while (count < room) {
    const dirent* entry = ::readdir(proc.get());
    if (entry == nullptr) {
      if (errno != 0) return false;
      break;
    }
    const std::string_view name = entry->d_name;
    ProcessId pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (error == std::errc() && end == name.data() + name.size()) ids[count++] = pid;
  }
  *bytes_returned = count * sizeof(ProcessId);
  return true;
}

ProcessHandle OpenProcess(AccessRights access, bool inherit_handle, ProcessId pid) {
  if (pid == 0) {  // the idle process: no /proc entry, nothing to open
    errno = EINVAL;
    return {};
  }
  const int cloexec = inherit_handle ? 0 : O_CLOEXEC;
  auto native = std::make_unique<ProcessHandle::Native>();
  native->access = access;
  native->dir.reset(::open(proc_path(pid).c_str(), O_PATH | O_DIRECTORY | cloexec));
  if (!native->dir) return {};
  const bool read = (access & PROCESS_VM_READ) != 0;
  const bool write = (access & PROCESS_VM_WRITE) != 0;
  if (read || write) {
    const int mode = read && write ? O_RDWR : read ? O_RDONLY : O_WRONLY;
    native->mem.reset(::openat(native->dir.get(), "mem", mode | cloexec));
    if (!native->mem) return {};
  }
  return ProcessHandle(std::move(native));
}

std::uint32_t GetProcessImageFileNameA(const ProcessHandle& process, char* buffer,
                                       std::uint32_t size) {
  if (!process || size == 0) {
    errno = EINVAL;
    return 0;
  }
  // Kernel threads and zombies have no "exe" link; neither has a process that is gone.
  const ssize_t length = ::readlinkat(process.native()->dir.get(), "exe", buffer, size - 1);
  if (length <= 0) return 0;
  buffer[length] = '\0';
  return static_cast<std::uint32_t>(length);
}

bool CloseHandle(ProcessHandle& handle) {
  if (!handle) {
    errno = EBADF;
    return false;
  }
  handle.release().reset();
  return true;
}

ErrorCode GetLastError() { return static_cast<ErrorCode>(errno); }

bool EnumProcessModules(const ProcessHandle& process, Address* modules, std::uint32_t bytes,
                        std::uint32_t* bytes_needed) {
  const ProcessHandle::Native* native = process.native();
  if (native == nullptr) {
    errno = EBADF;
    return false;
  }
  if ((native->access & PROCESS_VM_READ) == 0) {
    errno = EACCES;
    return false;
  }
  struct stat exe_stat {};
  const std::optional<std::string> maps = read_file_at(native->dir.get(), "maps");
  if (::fstatat(native->dir.get(), "exe", &exe_stat, 0) != 0 || !maps) return false;
  const Mapping exe{0, exe_stat.st_dev, exe_stat.st_ino};

  // The maps file runs in address order, so the first mapping of a file is its lowest:
  // the address the module was loaded at.
  std::vector<Mapping> found;
  std::istringstream lines(*maps);
  for (std::string line; std::getline(lines, line);) {
    Mapping mapping;
    if (parse_file_mapping(line.c_str(), mapping) &&
        std::none_of(found.begin(), found.end(),
                     [&](const Mapping& module) { return module.same_file(mapping); })) {
      found.push_back(mapping);
    }
  }
  // The executable's own module comes first, as callers take it for the module base.
  std::stable_partition(found.begin(), found.end(),
                        [&](const Mapping& module) { return module.same_file(exe); });

  const std::size_t room = bytes / sizeof(Address);
  for (std::size_t i = 0; i < found.size() && i < room; ++i) modules[i] = found[i].start;
  *bytes_needed = static_cast<std::uint32_t>(found.size() * sizeof(Address));
  return true;
}

bool ReadProcessMemory(const ProcessHandle& process, Address address, void* buffer,
                       std::size_t size) {
  return transfer_all(process, address, static_cast<char*>(buffer), size, ::pread);
}

bool WriteProcessMemory(const ProcessHandle& process, Address address, const void* buffer,
                        std::size_t size) {
  return transfer_all(process, address, static_cast<const char*>(buffer), size, ::pwrite);
}

bool ProcessExists(ProcessId pid) {
  if (pid == 0) return false;
  const std::optional<std::string> stat =
      read_file_at(AT_FDCWD, (proc_path(pid) + "/stat").c_str());
  if (!stat) return false;
  // "pid (comm) state ...": comm may itself hold ") ", so look after the last one.
  const std::size_t comm_end = stat->rfind(") ");
  if (comm_end == std::string::npos || comm_end + 2 >= stat->size()) return false;
  const char state = (*stat)[comm_end + 2];
  return state != 'Z' && state != 'X';
}

}  // namespace vellox::os
