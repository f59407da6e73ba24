// The mappings of another process's address space, for a caller that reads large parts
// of it (corvane-cli find). One implementation per platform (memory_regions_linux.cc,
// memory_regions_win.cc); no OS header is visible here.
#ifndef CORVANE_VELLOX_MEMORY_REGIONS_H_
#define CORVANE_VELLOX_MEMORY_REGIONS_H_

#include <string>
#include <vector>

#include "Vellox/platform.h"

namespace vellox::os {

// A run of pages with the same state and protection: [start, end).
struct MemoryRegion {
  Address start = 0;
  Address end = 0;
  bool readable = false;  // the process itself may read it
  bool writable = false;  // the process itself may write it (copy-on-write counts)
  bool image = false;     // a mapping of an executable or library file's image
  // Linux: the path of the file mapped there, as the maps file gives it; empty for memory
  // of no file and on Windows, where an image's extent comes from its header instead.
  std::string file;
};

// Linux: the lines of /proc/<pid>/maps, read through the handle. Windows: VirtualQueryEx
// from address 0 up, committed regions only (free and reserved memory is no mapping);
// a guard page counts as unreadable. In increasing address order, never overlapping.
// Replaces `regions`; false when the process cannot be asked (no handle, gone, refused;
// LastError tells why), with `regions` then empty.
bool ListMemoryRegions(const ProcessHandle& process, std::vector<MemoryRegion>& regions);

// ReadUpTo for large blocks, all or nothing: copies `size` bytes at `address` of the process into
// `buffer` with as little copying as the platform allows (Linux: process_vm_readv, which
// copies once where the process's "mem" file copies twice; Windows: ReadProcessMemory).
// True only when all `size` bytes were copied from the process the handle refers to,
// never from a later one that took its id.
bool ReadMemoryBlock(const ProcessHandle& process, Address address, void* buffer, std::size_t size);

}  // namespace vellox::os

#endif  // CORVANE_VELLOX_MEMORY_REGIONS_H_
