/*
 * Snapshots the 32-bit words in the data regions of loaded images, drops those that move or look
 * like pointers, and compares snapshots taken under different games to propose pairs of ROM check
 * words. Snapshots are taken one per game state: first game, other game, first game again. The
 * comparison then yields the words that tell the games apart, which are either ranked as
 * neighbouring pairs or, for a lone word, matched with an unchanged neighbour. Words are matched
 * across snapshots by offset from the image base, so an image may sit at another address each
 * time.
 */
#include "emulator/check_word_search.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <tuple>

namespace corvane {

namespace {

// True when `value` lies inside one of `regions`, which are in increasing order.
bool inside_a_mapping(Address value, const std::vector<vellox::os::MemoryRegion>& regions) {
  // The last region starting at or below the value is the only one that can hold it, provided
  // regions do not overlap; its end is exclusive.
  const auto after =
      std::upper_bound(regions.begin(), regions.end(), value,
                       [](Address v, const auto& region) { return v < region.start; });
  return after != regions.begin() && value < std::prev(after)->end;
}

// One byte outside 0x20 to 0x7E is enough to fail: 0x454D414E ("NAME" in memory) passes,
// 0x004D414E does not.
bool printable(std::uint32_t word) {
  for (int i = 0; i < 4; ++i) {
    const auto byte = static_cast<std::uint8_t>(word >> (8 * i));
    if (byte < 0x20 || byte > 0x7E) return false;
  }
  return true;
}

// Marks the words of `block` that point into a mapping as unusable.
void drop_pointers(WordSnapshot::Block& block, const std::vector<vellox::os::MemoryRegion>& regions,
                   std::size_t pointer_size) {
  for (std::size_t i = 0; i < block.words.size(); ++i) {
    if (!block.usable[i]) continue;
    bool pointer = inside_a_mapping(block.words[i], regions);
    if (!pointer && pointer_size == 8) {
      // The aligned 8 bytes this word is half of.
      const bool low_half = (block.offset + 4 * i) % 8 == 0;
      // For a high half in the block's first word this wraps round, so the next condition must
      // test i before low is used. A word at offset 0x14 is a high half and pairs with the one at
      // 0x10.
      const std::size_t low = low_half ? i : i - 1;
      if ((low_half || i > 0) && low + 1 < block.words.size()) {
        const Address wide = (Address{block.words[low + 1]} << 32) | block.words[low];
        pointer = inside_a_mapping(wide, regions);
      }
    }
    // Only the flag is cleared; the value stays, because the other half of an 8-byte pointer is
    // still joined with it.
    if (pointer) block.usable[i] = false;
  }
}

}  // namespace

std::optional<std::uint32_t> WordSnapshot::usable_word(std::uint64_t offset) const {
  const auto after = std::upper_bound(blocks.begin(), blocks.end(), offset,
                                      [](std::uint64_t o, const Block& b) { return o < b.offset; });
  if (after == blocks.begin()) return std::nullopt;
  const Block& block = *std::prev(after);
  if ((offset - block.offset) % 4 != 0) return std::nullopt;
  const auto i = static_cast<std::size_t>((offset - block.offset) / 4);
  // An offset in the gap after a block selects that block too, and is turned away here by its
  // index.
  if (i >= block.words.size() || !block.usable[i]) return std::nullopt;
  return block.words[i];
}

std::vector<WordSnapshot> snapshot_words(const std::vector<ImageData>& images,
                                         const std::vector<vellox::os::MemoryRegion>& regions,
                                         std::size_t pointer_size, const MemoryReader& read,
                                         const Pause& pause, int looks,
                                         std::chrono::milliseconds between) {
  // One entry per image from the start, so an image with nothing readable still keeps its place,
  // with no blocks.
  std::vector<WordSnapshot> snapshots(images.size());
  // Every block of every image, and where it is read from: all are looked at together.
  struct Source {
    WordSnapshot::Block* block;
    Address start;
  };
  for (std::size_t n = 0; n < images.size(); ++n) {
    for (const vellox::os::MemoryRegion& region : images[n].data) {
      WordSnapshot::Block block{region.start - images[n].base, {}, {}};
      // Bytes after the last whole word are ignored: a 10-byte region gives 2 words.
      block.words.resize(static_cast<std::size_t>(region.end - region.start) / 4);
      if (!read(region.start, block.words.data(), block.words.size() * 4)) continue;
      block.usable.assign(block.words.size(), true);
      snapshots[n].blocks.push_back(std::move(block));
    }
  }
  // These pointers are taken only once every block is in place, since a growing vector would move
  // the blocks; the sort below must likewise wait until the looks are over.
  std::vector<Source> sources;
  for (std::size_t n = 0; n < images.size(); ++n) {
    for (WordSnapshot::Block& block : snapshots[n].blocks) {
      sources.push_back({&block, images[n].base + block.offset});
    }
  }
  std::vector<std::uint32_t> now;
  // The read above was the first look, so 3 looks mean 2 pauses. A flag once cleared is never set
  // again, so a word that changes and then returns stays out.
  for (int look = 1; look < looks; ++look) {
    pause(between);
    for (const Source& source : sources) {
      WordSnapshot::Block& block = *source.block;
      now.resize(block.words.size());
      if (!read(source.start, now.data(), now.size() * 4)) {
        block.usable.assign(block.words.size(), false);
        continue;
      }
      for (std::size_t i = 0; i < now.size(); ++i) {
        if (now[i] != block.words[i]) block.usable[i] = false;
      }
    }
  }
  // Only memory that can be read is pointed at: a reservation (Wine keeps large ones low in
  // the address space) holds no data, and many a check word's value lies inside one.
  std::vector<vellox::os::MemoryRegion> readable;
  // Copying keeps the increasing order that the binary search over regions relies on.
  std::copy_if(regions.begin(), regions.end(), std::back_inserter(readable),
               [](const auto& region) { return region.readable; });
  for (WordSnapshot& snapshot : snapshots) {
    for (WordSnapshot::Block& block : snapshot.blocks) {
      drop_pointers(block, readable, pointer_size);
    }
    // usable_word searches the blocks by offset, and the image's regions may come in another
    // order.
    std::sort(snapshot.blocks.begin(), snapshot.blocks.end(),
              [](const auto& a, const auto& b) { return a.offset < b.offset; });
  }
  return snapshots;
}

WordSnapshot snapshot_words(const ImageData& image,
                            const std::vector<vellox::os::MemoryRegion>& regions,
                            std::size_t pointer_size, const MemoryReader& read, const Pause& pause,
                            int looks, std::chrono::milliseconds between) {
  return std::move(snapshot_words(std::vector<ImageData>{image}, regions, pointer_size, read, pause,
                                  looks, between)
                       .front());
}

std::vector<CheckWord> differing_words(const WordSnapshot& first, const WordSnapshot& other,
                                       const WordSnapshot& first_again) {
  std::vector<CheckWord> words;
  for (const WordSnapshot::Block& block : first.blocks) {
    for (std::size_t i = 0; i < block.words.size(); ++i) {
      if (!block.usable[i]) continue;
      const std::uint64_t offset = block.offset + 4 * i;
      const std::optional<std::uint32_t> changed = other.usable_word(offset);
      if (!changed || *changed == block.words[i]) continue;
      // An unusable word gives nullopt, which equals no value, so it is dropped here as well.
      if (first_again.usable_word(offset) != block.words[i]) continue;
      words.push_back({offset, block.words[i], *changed});
    }
  }
  return words;
}

std::vector<CheckWordPair> rank_check_word_pairs(const std::vector<CheckWord>& words) {
  std::vector<CheckWordPair> pairs;
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    const CheckWord& a = words[i];
    const CheckWord& b = words[i + 1];
    // With changed words at 0x100, 0x104 and 0x200, the first two stand alone side by side. With
    // 0x100, 0x104 and 0x108, neither pair does, as each has a changed neighbour.
    const bool side_by_side = b.offset - a.offset == 4;
    const bool before_changed = i > 0 && a.offset - words[i - 1].offset == 4;
    const bool after_changed = i + 2 < words.size() && words[i + 2].offset - b.offset == 4;
    pairs.push_back(
        {a, b, side_by_side && !before_changed && !after_changed,
         printable(a.first) || printable(a.other) || printable(b.first) || printable(b.other)});
  }
  // False sorts before true, hence the negated flag; the stable sort leaves equal pairs in address
  // order.
  std::stable_sort(pairs.begin(), pairs.end(), [](const CheckWordPair& x, const CheckWordPair& y) {
    return std::make_tuple(x.printable, !x.side_by_side_alone, x.crc2.offset - x.crc1.offset) <
           std::make_tuple(y.printable, !y.side_by_side_alone, y.crc2.offset - y.crc1.offset);
  });
  return pairs;
}

std::vector<CheckWordPair> lone_word_pairs(const CheckWord& word, const WordSnapshot& first,
                                           const WordSnapshot& other,
                                           const WordSnapshot& first_again) {
  std::vector<CheckWordPair> pairs;
  // Yields the word only if all three snapshots hold it usable with the same value.
  const auto shared = [&](std::uint64_t offset) -> std::optional<CheckWord> {
    const std::optional<std::uint32_t> value = first.usable_word(offset);
    if (!value || other.usable_word(offset) != value || first_again.usable_word(offset) != value) {
      return std::nullopt;
    }
    return CheckWord{offset, *value, *value};
  };
  if (const auto after = shared(word.offset + 4)) {
    pairs.push_back({word, *after, true, printable(word.first) || printable(after->first)});
  }
  // Below offset 4 the subtraction would wrap to a huge offset.
  if (const auto before = word.offset >= 4 ? shared(word.offset - 4) : std::nullopt) {
    pairs.push_back({*before, word, true, printable(word.first) || printable(before->first)});
  }
  return pairs;
}

}  // namespace corvane
