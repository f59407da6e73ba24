// Finds the two ROM check words ("crc1", "crc2") of an emulator nobody has configured:
// words of its image's data that stay still while a game runs, are no pointers, differ
// between two games and come back when the first game is loaded again. Pure over a
// reader, so that it is tested with made-up memory; setup.h runs it against the emulator.
#ifndef CORVANE_EMULATOR_CHECK_WORD_SEARCH_H_
#define CORVANE_EMULATOR_CHECK_WORD_SEARCH_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "Vellox/memory_regions.h"
#include "emulator/pointer_search.h"
#include "emulator/tag_search.h"

namespace corvane {

// The 32-bit words of an image's data as one game showed them.
struct WordSnapshot {
  struct Block {
    std::uint64_t offset = 0;          // of its first word, from the image's base
    std::vector<std::uint32_t> words;  // little-endian, as Corvane reads a check word
    std::vector<bool> usable;          // stayed still, and is no pointer
  };
  std::vector<Block> blocks;  // in increasing offset order

  // The usable word at `offset`, or nullopt.
  std::optional<std::uint32_t> usable_word(std::uint64_t offset) const;
};

// Waits between two looks at the memory: a seam for tests, which do not sleep.
using Pause = std::function<void(std::chrono::milliseconds)>;

// Looks at `image`'s data `looks` times, `between` apart (a second in all by default), and
// keeps each word that held one value at every look and is no pointer: neither it nor,
// for an image of 8-byte pointers, the aligned 8 bytes around it hold an address inside
// one of `regions` that can be read. A region that cannot be read in full at every look is
// left out.
WordSnapshot snapshot_words(const ImageData& image,
                            const std::vector<vellox::os::MemoryRegion>& regions,
                            std::size_t pointer_size, const MemoryReader& read, const Pause& pause,
                            int looks = 3,
                            std::chrono::milliseconds between = std::chrono::milliseconds(500));

// snapshot_words of each of `images`, all looked at together: one second in all, however
// many images. In the order of `images`.
std::vector<WordSnapshot> snapshot_words(
    const std::vector<ImageData>& images, const std::vector<vellox::os::MemoryRegion>& regions,
    std::size_t pointer_size, const MemoryReader& read, const Pause& pause, int looks = 3,
    std::chrono::milliseconds between = std::chrono::milliseconds(500));

// A word that tells the two games apart.
struct CheckWord {
  std::uint64_t offset = 0;  // from the image's base
  std::uint32_t first = 0;   // with the first game
  std::uint32_t other = 0;   // with the other
};

// The words usable in all three snapshots that differ between `first` and `other`
// and hold the first game's value again in `first_again`; in offset order.
std::vector<CheckWord> differing_words(const WordSnapshot& first, const WordSnapshot& other,
                                       const WordSnapshot& first_again);

// Two words that may be crc1 and crc2, in address order.
struct CheckWordPair {
  CheckWord crc1;
  CheckWord crc2;
  bool side_by_side_alone = false;  // exactly these two, next to each other, differ
  bool printable = false;           // a word whose four bytes are all printable characters
};

// Pairs of words next to each other in `words` (as differing_words gives them), the
// likeliest first: two side by side whose neighbours did not change; then the closest;
// pairs with a word that reads as text (a name or a checksum written out) last. With a
// single word, no pair.
std::vector<CheckWordPair> rank_check_word_pairs(const std::vector<CheckWord>& words);

// For a word that alone tells the two games apart: it and a neighbour that held one value
// in all three snapshots (the other check word, which the two games may share), the one
// after it first; none when neither neighbour did.
std::vector<CheckWordPair> lone_word_pairs(const CheckWord& word, const WordSnapshot& first,
                                           const WordSnapshot& other,
                                           const WordSnapshot& first_again);

}  // namespace corvane

#endif  // CORVANE_EMULATOR_CHECK_WORD_SEARCH_H_
