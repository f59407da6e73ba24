// Looks for a game's tag table by the names it holds: the players' names as the game shows
// them, stored as write_name stores them, in entries 60 bytes apart. For corvane-cli find,
// which works out the "tags" offset of a game nobody has configured yet.
#ifndef CORVANE_EMULATOR_TAG_SEARCH_H_
#define CORVANE_EMULATOR_TAG_SEARCH_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Vellox/memory_regions.h"
#include "Vellox/platform.h"

namespace corvane {

using vellox::os::Address;

// What a run of tag entries holds when its first entries show `names` (one to four):
// each name on the bytes it occupies in its stored field and the zero byte after it (none
// after a name of 20 characters). The rest of each field, and of each entry, may hold
// anything. Names are cleaned and cut as write_name does.
class TagPattern {
 public:
  // Throws std::invalid_argument for no names, more than four, or a name that is empty.
  explicit TagPattern(const std::vector<std::string>& names);

  // Bytes from the first entry's start that a match covers.
  std::size_t length() const { return length_; }
  // True when the `length()` bytes at `at` hold the names.
  bool matches(const std::uint8_t* at) const;
  // Two bytes every match holds side by side from kAnchorOffset on, for finding
  // candidates fast: the first name's second character (or the zero after a one-letter
  // name), then its first.
  static constexpr std::size_t kAnchorOffset = 2;
  std::array<std::uint8_t, 2> anchor() const { return anchor_; }

 private:
  std::vector<std::pair<std::size_t, std::uint8_t>> checks_;  // offset, byte
  std::size_t length_ = 0;
  std::array<std::uint8_t, 2> anchor_{};
};

// What a search found and covered.
struct TagSearchReport {
  static constexpr std::size_t kKeptHits = 64;

  std::vector<Address> hits;  // the first kKeptHits, in increasing order
  std::uint64_t hit_count = 0;
  std::uint64_t bytes_searched = 0;  // readable bytes looked at
  std::size_t mappings_searched = 0;
  std::uint64_t bytes_unreadable = 0;  // in mappings the process may not read, or whose
                                       // reads failed
  std::size_t mappings_unreadable = 0;
};

// Copies `size` bytes at `address` into `buffer`; true only when all were copied.
using MemoryReader = std::function<bool(Address address, void* buffer, std::size_t size)>;
// Told the bytes searched so far and the readable bytes in the range, after each part.
using SearchProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Searches the parts of `regions` (in increasing order, as ListMemoryRegions gives them)
// that lie in [from, to) for `pattern`, reading them through `read` a part of
// `chunk_size` bytes at a time. Mappings that touch each other are searched as one run of
// memory, so a match may cross from one into the next; a mapping the process may not read
// ends a run. A part whose read fails is read again a page at a time, and what still
// fails matches nothing. Extra memory: about `chunk_size` bytes, whatever the range.
TagSearchReport search_tags(const TagPattern& pattern,
                            const std::vector<vellox::os::MemoryRegion>& regions, Address from,
                            Address to, const MemoryReader& read,
                            const SearchProgress& progress = {},
                            std::size_t chunk_size = std::size_t{1} << 20);

// The regions of `regions` that may hold emulated memory: memory the emulator may read and
// write. A region of more than 64 GiB is a reservation, such as a sanitizer's shadow
// memory, not memory a game lives in: reading it would take hours and make the system
// build page tables for all of it.
std::vector<vellox::os::MemoryRegion> emulated_memory(
    const std::vector<vellox::os::MemoryRegion>& regions);

// The regions of the image loaded at `module_base` that the process may write: with
// `image_size` known (a PE image's header says it), those that start within it, however
// they are mapped (Wine lays a PE image out in memory of no file when its sections are
// not aligned to pages). Otherwise its data from the region that holds `module_base`
// through the mappings of the image that follow it without a gap (of the same file, where
// the regions name theirs), and the one region of other memory right after them (an
// executable's zero-filled data), but nothing after that.
std::vector<vellox::os::MemoryRegion> image_data_regions(
    const std::vector<vellox::os::MemoryRegion>& regions, Address module_base,
    std::optional<std::uint64_t> image_size = std::nullopt);

}  // namespace corvane

#endif  // CORVANE_EMULATOR_TAG_SEARCH_H_
