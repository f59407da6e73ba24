#include "emulator/tag_search.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "emulator/emulator.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace corvane {

namespace {

constexpr std::size_t kPageSize = 4096;
// Stands in for bytes that could not be read: no stored name holds it (names are
// printable ASCII and zeros), so nothing matches across them.
constexpr std::uint8_t kUnreadableFill = 0xFF;

// Where byte `i` of a name lies in its stored field: each group of four reversed.
constexpr std::size_t stored_offset(std::size_t i) { return i - i % 4 + 3 - i % 4; }

// A stretch of memory that touches no unreadable mapping.
struct Run {
  Address start;
  Address end;
};

}  // namespace

TagPattern::TagPattern(const std::vector<std::string>& names) {
  if (names.empty() || names.size() > static_cast<std::size_t>(kPlayers)) {
    throw std::invalid_argument("one to four names");
  }
  for (std::size_t n = 0; n < names.size(); ++n) {
    // Back in reading order, as cleaned and cut for the game.
    const Bytes plain = Emulator::swap_bytes(Emulator::encode_name(names[n]));
    const auto length =
        static_cast<std::size_t>(std::find(plain.begin(), plain.end(), 0) - plain.begin());
    if (length == 0) throw std::invalid_argument("an empty name");
    const std::size_t entry = n * Emulator::kTagEntrySize;
    // The name's bytes and the zero after it, when there is room for one.
    for (std::size_t i = 0; i <= length && i < Emulator::kNameSize; ++i) {
      checks_.emplace_back(entry + stored_offset(i), plain[i]);
    }
  }
  length_ = (names.size() - 1) * Emulator::kTagEntrySize + Emulator::kNameSize;
  // The first name's characters 1 and 0 (or the zero after a one-letter name) at stored
  // offsets 2 and 3: the first two checks, in that order.
  anchor_ = {checks_[1].second, checks_[0].second};
}

bool TagPattern::matches(const std::uint8_t* at) const {
  return std::all_of(checks_.begin(), checks_.end(),
                     [at](const auto& check) { return at[check.first] == check.second; });
}

namespace {

class Searcher {
 public:
  Searcher(const TagPattern& pattern, const MemoryReader& read, const SearchProgress& progress,
           std::size_t chunk_size, std::uint64_t total, TagSearchReport& report)
      : pattern_(pattern),
        read_(read),
        progress_(progress),
        chunk_size_(std::max(chunk_size, pattern.length())),
        total_(total),
        report_(report),
        seam_room_((pattern.length() + 63) / 64 * 64),
        buffer_(seam_room_ + chunk_size_) {}

  // Searches [run.start, run.end) a part at a time, keeping the last bytes of each part
  // in front of the next so that a match across the seam is seen once. Each part is read
  // to the same aligned place, after room for those bytes: copies run fastest aligned.
  void search(const Run& run) {
    std::size_t kept = 0;
    std::uint8_t* const part = buffer_.data() + seam_room_;
    for (Address at = run.start; at < run.end;) {
      const auto size = static_cast<std::size_t>(std::min<Address>(chunk_size_, run.end - at));
      read_part(at, part, size);
      find_in(part - kept, at - kept, kept + size);
      const std::size_t next_kept = std::min(kept + size, pattern_.length() - 1);
      std::memmove(part - next_kept, part + size - next_kept, next_kept);
      kept = next_kept;
      at += size;
      report_.bytes_searched += size;
      if (progress_) progress_(report_.bytes_searched, total_);
    }
  }

 private:
  void read_part(Address at, std::uint8_t* into, std::size_t size) {
    if (read_(at, into, size)) return;
    // Only the pages that fail are lost.
    for (std::size_t done = 0; done < size;) {
      const std::size_t piece =
          std::min<std::size_t>(size - done, kPageSize - (at + done) % kPageSize);
      if (!read_(at + done, into + done, piece)) {
        std::memset(into + done, kUnreadableFill, piece);
        report_.bytes_unreadable += piece;
      }
      done += piece;
    }
  }

  // Every match that starts in the first `filled` - length + 1 bytes at `data`, which
  // holds the memory from address `base` on. Candidates are where the two anchor bytes
  // lie side by side, sixteen places at a time where the processor can compare so many.
  void find_in(const std::uint8_t* data, Address base, std::size_t filled) {
    const std::size_t length = pattern_.length();
    if (filled < length) return;
    const std::size_t candidates = filled - length + 1;
    const std::uint8_t* const pair = data + TagPattern::kAnchorOffset;
    const auto [low, high] = pattern_.anchor();
    const auto check = [&](std::size_t at) {
      if (pattern_.matches(data + at)) add_hit(base + at);
    };
    std::size_t at = 0;
#ifdef __SSE2__
    const __m128i lows = _mm_set1_epi8(static_cast<char>(low));
    const __m128i highs = _mm_set1_epi8(static_cast<char>(high));
    // The loads reach 17 bytes past `pair + at`, within a match's length of the last
    // candidate.
    for (; at + 16 <= candidates; at += 16) {
      const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pair + at));
      const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pair + at + 1));
      auto found = static_cast<unsigned>(_mm_movemask_epi8(
          _mm_and_si128(_mm_cmpeq_epi8(first, lows), _mm_cmpeq_epi8(second, highs))));
      for (; found != 0; found &= found - 1)
        check(at + static_cast<std::size_t>(std::countr_zero(found)));
    }
#endif
    for (; at < candidates; ++at) {
      if (pair[at] == low && pair[at + 1] == high) check(at);
    }
  }

  void add_hit(Address address) {
    if (report_.hits.size() < TagSearchReport::kKeptHits) report_.hits.push_back(address);
    ++report_.hit_count;
  }

  const TagPattern& pattern_;
  const MemoryReader& read_;
  const SearchProgress& progress_;
  const std::size_t chunk_size_;
  const std::uint64_t total_;
  TagSearchReport& report_;
  const std::size_t seam_room_;  // before the part: at least length - 1 bytes, rounded up
  std::vector<std::uint8_t> buffer_;
};

}  // namespace

TagSearchReport search_tags(const TagPattern& pattern,
                            const std::vector<vellox::os::MemoryRegion>& regions, Address from,
                            Address to, const MemoryReader& read, const SearchProgress& progress,
                            std::size_t chunk_size) {
  TagSearchReport report;
  std::vector<Run> runs;
  std::uint64_t total = 0;
  for (const vellox::os::MemoryRegion& region : regions) {
    const Address start = std::max(region.start, from);
    const Address end = std::min(region.end, to);
    if (start >= end) continue;
    if (!region.readable) {
      ++report.mappings_unreadable;
      report.bytes_unreadable += end - start;
      continue;
    }
    ++report.mappings_searched;
    total += end - start;
    if (!runs.empty() && runs.back().end == start) {
      runs.back().end = end;
    } else {
      runs.push_back({start, end});
    }
  }
  Searcher searcher(pattern, read, progress, chunk_size, total, report);
  for (const Run& run : runs) searcher.search(run);
  return report;
}

std::vector<vellox::os::MemoryRegion> emulated_memory(
    const std::vector<vellox::os::MemoryRegion>& regions) {
  constexpr std::uint64_t kLargestRegion = std::uint64_t{64} << 30;
  std::vector<vellox::os::MemoryRegion> writable;
  for (const vellox::os::MemoryRegion& region : regions) {
    if (region.readable && region.writable && region.end - region.start <= kLargestRegion) {
      writable.push_back(region);
    }
  }
  return writable;
}

std::vector<vellox::os::MemoryRegion> image_data_regions(
    const std::vector<vellox::os::MemoryRegion>& regions, Address module_base,
    std::optional<std::uint64_t> image_size) {
  std::vector<vellox::os::MemoryRegion> data;
  if (image_size) {
    for (const vellox::os::MemoryRegion& region : regions) {
      const bool inside = region.start >= module_base && region.start - module_base < *image_size;
      if (inside && region.readable && region.writable) data.push_back(region);
    }
    return data;
  }
  std::optional<Address> end;
  std::string file;  // the image's, where the system names it
  for (const vellox::os::MemoryRegion& region : regions) {
    if (!end) {
      if (region.start > module_base || region.end <= module_base) continue;
      file = region.file;
    } else if (region.start != *end || (!region.file.empty() && region.file != file)) {
      // A gap, or the next library, which the loader may map right after this one.
      break;
    }
    end = region.end;
    if (region.readable && region.writable) data.push_back(region);
    // Memory that is no mapping of the image is its zero-filled data only right after
    // it; what follows that (a heap the system put there) is not the image's.
    if (!region.image && region.start != module_base) break;
  }
  return data;
}

}  // namespace corvane
