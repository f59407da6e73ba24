// The maps file of the process, through the /proc directory its handle holds, so that it
// is never another process's that took the id.
#include <sys/uio.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <string_view>

#include "Vellox/memory_regions.h"
#include "Vellox/process_dir_linux.h"
#include "Vellox/wine_image_linux.h"

namespace vellox::os {

namespace {

// One line of a maps file, "start-end perms offset major:minor inode [path]". A file's
// image is a private mapping of a file; Wine's PE images and ELF objects both are.
bool parse_region(std::string_view line, MemoryRegion& region) {
  const std::string text(line);
  char perms[5] = {};
  std::uint64_t inode = 0;
  int path_at = 0;
  if (std::sscanf(text.c_str(), "%" SCNx64 "-%" SCNx64 " %4s %*x %*x:%*x %" SCNu64 " %n",
                  &region.start, &region.end, perms, &inode, &path_at) != 4) {
    return false;
  }
  region.readable = perms[0] == 'r';
  region.writable = perms[1] == 'w';
  region.image = inode != 0 && perms[3] == 'p' && path_at > 0 &&
                 text.compare(static_cast<std::size_t>(path_at), 1, "/") == 0;
  if (inode != 0 && path_at > 0) {
    std::string_view path = line.substr(static_cast<std::size_t>(path_at));
    if (path.ends_with(" (deleted)")) path.remove_suffix(std::string_view(" (deleted)").size());
    region.file = path;
  }
  return region.end > region.start;
}

}  // namespace

bool ListMemoryRegions(const ProcessHandle& process, std::vector<MemoryRegion>& regions) {
  regions.clear();
  const int dir = ProcessDirectory(process);
  if (dir < 0) {
    errno = EBADF;
    return false;
  }
  bool read_any = false;
  errno = 0;
  ReadMapsUntil(dir, "maps", [&](std::string_view line) {
    read_any = true;
    MemoryRegion region;
    if (parse_region(line, region)) regions.push_back(region);
    return false;
  });
  // Every process that runs has mappings: none read means the file could not be.
  if (!read_any && errno == 0) errno = ESRCH;
  return read_any;
}

bool ReadMemoryBlock(const ProcessHandle& process, Address address, void* buffer,
                     std::size_t size) {
  const ProcessId pid = HandleProcessId(process);
  if (pid == 0) {
    errno = EBADF;
    return false;
  }
  auto* into = static_cast<char*>(buffer);
  for (std::size_t done = 0; done < size;) {
    iovec local{into + done, size - done};
    // An address in the other process, never dereferenced here.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    iovec remote{reinterpret_cast<void*>(static_cast<std::uintptr_t>(address + done)), size - done};
    const ssize_t got = ::process_vm_readv(static_cast<pid_t>(pid), &local, 1, &remote, 1, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  // The id named this process during the copy only if the process still runs now: a
  // process that ended before may have left its id to another.
  return ProcessIsRunning(process);
}

}  // namespace vellox::os
