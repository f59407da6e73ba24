// Whether the emulator itself could write a range of its memory right now, asked from
// outside while it is held: the mappings' protection, the protection keys its threads may
// not write, and pages whose write would wait for the emulator's own fault handling
// (userfaultfd), which a held emulator can never give.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Vellox/platform.h"
#include "Vellox/process_dir_linux.h"
#include "Vellox/protection_keys_linux.h"
#include "Vellox/wine_image_linux.h"
#include "base/unique_fd.h"

namespace vellox::os {

using corvane::UniqueFd;

namespace {

// The PROCMAP_QUERY request on a "maps" file (Linux 6.11), as <linux/fs.h> declares it;
// older headers lack it, the kernel's interface is fixed.
struct ProcmapQuery {
  std::uint64_t size;
  std::uint64_t query_flags;
  std::uint64_t query_addr;
  std::uint64_t vma_start;
  std::uint64_t vma_end;
  std::uint64_t vma_flags;
  std::uint64_t vma_page_size;
  std::uint64_t vma_offset;
  std::uint64_t inode;
  std::uint32_t dev_major;
  std::uint32_t dev_minor;
  std::uint32_t vma_name_size;
  std::uint32_t build_id_size;
  std::uint64_t vma_name_addr;
  std::uint64_t build_id_addr;
};
constexpr unsigned long kProcmapQuery = _IOWR('f', 17, ProcmapQuery);
constexpr std::uint64_t kVmaReadable = 0x01;
constexpr std::uint64_t kVmaWritable = 0x02;

// A mapping of the process: where it starts and ends, and whether it may read and write.
struct Mapping {
  Address start = 0;
  Address end = 0;
  bool writable = false;
};

enum class Lookup { kFound, kNone, kUnsupported, kFailed };

// The mapping that holds `address`, asked of the kernel through the "maps" descriptor
// `maps` without reading the file: its cost does not grow with the number of mappings.
Lookup query_mapping(int maps, Address address, Mapping& mapping) {
  ProcmapQuery query{};
  query.size = sizeof query;
  query.query_addr = address;
  if (::ioctl(maps, kProcmapQuery, &query) != 0) {
    if (errno == ENOENT) return Lookup::kNone;
    if (errno == ENOTTY || errno == EINVAL) return Lookup::kUnsupported;
    return Lookup::kFailed;
  }
  mapping = {query.vma_start, query.vma_end,
             (query.vma_flags & (kVmaReadable | kVmaWritable)) == (kVmaReadable | kVmaWritable)};
  return Lookup::kFound;
}

// Where `line` of a maps file, "start-end perms ...", starts and ends, and whether the
// process may read and write there.
bool parse_region(std::string_view line, Mapping& mapping) {
  char perms[5] = {};
  if (std::sscanf(std::string(line).c_str(), "%" SCNx64 "-%" SCNx64 " %4s", &mapping.start,
                  &mapping.end, perms) != 3) {
    return false;
  }
  mapping.writable = perms[0] == 'r' && perms[1] == 'w';
  return true;
}

// The mappings that hold `address` .. `end`, in order, into `found`; false at a hole,
// at memory the process may not read and write (`found` then ends with it), or when they
// cannot be told.
bool writable_mappings(int dir, Address address, Address end, std::vector<Mapping>& found) {
  const UniqueFd maps(::openat(dir, "maps", O_RDONLY | O_CLOEXEC));
  if (!maps) return false;
  Address covered = address;
  while (covered < end) {
    Mapping mapping;
    const Lookup lookup = query_mapping(maps.get(), covered, mapping);
    if (lookup == Lookup::kUnsupported) break;
    if (lookup != Lookup::kFound || mapping.start > covered) return false;
    found.push_back(mapping);
    if (!mapping.writable) return false;
    covered = mapping.end;
  }
  if (covered >= end) return true;
  // A kernel without the query: the file, read in address order until the range is
  // covered.
  bool refused = false;
  const bool decided = ReadMapsUntil(dir, "maps", [&](std::string_view line) {
    Mapping mapping;
    if (!parse_region(line, mapping) || mapping.end <= covered) return false;
    refused = mapping.start > covered || !mapping.writable;
    if (mapping.start <= covered) found.push_back(mapping);
    covered = mapping.end;
    return refused || covered >= end;
  });
  return decided && !refused;
}

// What smaps says of the mapping that starts at `start`: its protection key (0 where the
// system shows none) and its "VmFlags" line.
struct MappingFacts {
  unsigned key = 0;
  std::string flags;
};

// Reads smaps only up to that mapping's entry: each entry costs the kernel a walk of the
// mapping's pages.
std::optional<MappingFacts> mapping_facts(int dir, Address start) {
  MappingFacts facts;
  bool inside = false;
  const bool found = ReadMapsUntil(dir, "smaps", [&](std::string_view line) {
    Address entry_start = 0;
    Address entry_end = 0;
    char dash = 0;
    // An entry's first line is the mapping's line of "maps"; the others are "Name: value".
    if (std::sscanf(std::string(line.substr(0, 40)).c_str(), "%" SCNx64 "%c%" SCNx64, &entry_start,
                    &dash, &entry_end) == 3 &&
        dash == '-') {
      inside = entry_start == start;
      return entry_start > start;  // past it: it has no entry
    }
    if (!inside) return false;
    if (line.starts_with("ProtectionKey:")) {
      facts.key =
          static_cast<unsigned>(std::strtoul(std::string(line.substr(14)).c_str(), nullptr, 10));
    }
    if (line.starts_with("VmFlags:")) {
      facts.flags = std::string(line.substr(8)) + " ";
      return true;  // the entry's last line
    }
    return false;
  });
  if (!found || !inside) return std::nullopt;
  return facts;
}

bool has_flag(const std::string& flags, std::string_view flag) {
  return flags.find(" " + std::string(flag) + " ") != std::string::npos;
}

// Whether writing the pages of `address` .. `end` could wait for the process's own
// userfaultfd handler: a page it write-protected that way (pagemap bit 57), or a page
// not there yet (neither present, bit 63, nor swapped out, bit 62) in a mapping that
// hands missing or minor faults to the handler ("um", "ui"; "uw" for write protection
// kept on pages not there). One read of pagemap; smaps only for a page not there.
bool waits_for_fault_handler(int dir, Address address, Address end,
                             const std::vector<Mapping>& mappings) {
  const Address page_size = static_cast<Address>(::sysconf(_SC_PAGESIZE));
  const Address first = address / page_size;
  const Address last = (end - 1) / page_size;
  std::vector<std::uint64_t> pages(last - first + 1);
  const UniqueFd pagemap(::openat(dir, "pagemap", O_RDONLY | O_CLOEXEC));
  const auto bytes = static_cast<ssize_t>(pages.size() * sizeof(std::uint64_t));
  if (!pagemap || ::pread(pagemap.get(), pages.data(), static_cast<std::size_t>(bytes),
                          static_cast<off_t>(first * sizeof(std::uint64_t))) != bytes) {
    return true;  // cannot be told
  }
  constexpr std::uint64_t kWriteProtected = std::uint64_t{1} << 57;
  constexpr std::uint64_t kSwapped = std::uint64_t{1} << 62;
  constexpr std::uint64_t kPresent = std::uint64_t{1} << 63;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if ((pages[i] & kWriteProtected) != 0) return true;
    if ((pages[i] & (kPresent | kSwapped)) != 0) continue;
    const Address page = (first + i) * page_size;
    const auto holder = std::find_if(mappings.begin(), mappings.end(), [&](const Mapping& m) {
      return m.start <= page && page < m.end;
    });
    const std::optional<MappingFacts> facts =
        holder == mappings.end() ? std::nullopt : mapping_facts(dir, holder->start);
    if (!facts || has_flag(facts->flags, "um") || has_flag(facts->flags, "ui") ||
        has_flag(facts->flags, "uw")) {
      return true;
    }
  }
  return false;
}

}  // namespace

// The mappings asked of the kernel one at a time (PROCMAP_QUERY), or read from "maps"
// where it lacks that: every mapping the range touches must be readable and writable.
// Then the pages, from "pagemap": none whose write would wait for the process itself.
bool IsMemoryWritable(const ProcessHandle& process, Address address, std::size_t size) {
  const int dir = ProcessDirectory(process);
  if (dir < 0) {
    errno = EBADF;
    return false;
  }
  if (address > kMaxAddress || size > kMaxAddress - address) {
    errno = EFAULT;
    return false;
  }
  if (size == 0) return true;
  const Address end = address + size;
  std::vector<Mapping> mappings;
  if (!writable_mappings(dir, address, end, mappings) ||
      waits_for_fault_handler(dir, address, end, mappings)) {
    errno = EFAULT;
    return false;
  }
  return true;
}

bool KeysLetWrite(const ProcessHandle& process, Address address, std::size_t size,
                  std::uint32_t key_rights) {
  if (key_rights == 0 || size == 0) return true;
  const int dir = ProcessDirectory(process);
  if (dir < 0) {
    errno = EBADF;
    return false;
  }
  std::vector<Mapping> mappings;
  if (address > kMaxAddress || size > kMaxAddress - address ||
      !writable_mappings(dir, address, address + size, mappings)) {
    errno = EFAULT;
    return false;
  }
  for (const Mapping& mapping : mappings) {
    const std::optional<MappingFacts> facts = mapping_facts(dir, mapping.start);
    if (!facts || KeyDeniesWrites(key_rights, facts->key)) {
      errno = EACCES;
      return false;
    }
  }
  return true;
}

}  // namespace vellox::os
