// The check words' search over made-up snapshots: which words count, and how pairs rank.
#include "emulator/check_word_search.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace corvane {
namespace {

using vellox::os::MemoryRegion;

// A snapshot of one block of usable words from offset 0x100 on.
WordSnapshot words(std::vector<std::uint32_t> values, std::vector<bool> usable = {}) {
  if (usable.empty()) usable.assign(values.size(), true);
  return {{{0x100, std::move(values), std::move(usable)}}};
}

TEST(CheckWordSearch, WordsThatDifferAndComeBackWithTheFirstGame) {
  const WordSnapshot first = words({1, 0xAAAA, 0xBBBB, 7, 9});
  const WordSnapshot other = words({1, 0xCCCC, 0xDDDD, 8, 9});
  // The word at 0x10C did not come back: a counter of loaded games, say.
  const WordSnapshot again = words({1, 0xAAAA, 0xBBBB, 6, 9});
  const std::vector<CheckWord> found = differing_words(first, other, again);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].offset, 0x104u);
  EXPECT_EQ(found[0].first, 0xAAAAu);
  EXPECT_EQ(found[0].other, 0xCCCCu);
  EXPECT_EQ(found[1].offset, 0x108u);
}

TEST(CheckWordSearch, AWordThatMovedInAnySnapshotDoesNotCount) {
  const WordSnapshot first = words({0xAAAA, 0xBBBB});
  const WordSnapshot other = words({0xCCCC, 0xDDDD}, {false, true});
  const std::vector<CheckWord> found = differing_words(first, other, first);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].offset, 0x104u);
}

TEST(CheckWordSearch, PairsRankSideBySideAloneThenClosestThenText) {
  const std::vector<CheckWord> differing = {
      {0x100, 1, 2},   {0x104, 3, 4},                    // side by side, but a third follows
      {0x108, 5, 6},   {0x200, 0x31585251, 0x32585251},  // "QRX1": text
      {0x300, 7, 8},   {0x304, 9, 10},                   // two alone side by side
      {0x400, 11, 12}, {0x420, 13, 14},
  };
  const std::vector<CheckWordPair> pairs = rank_check_word_pairs(differing);
  ASSERT_FALSE(pairs.empty());
  EXPECT_EQ(pairs[0].crc1.offset, 0x300u);
  EXPECT_TRUE(pairs[0].side_by_side_alone);
  EXPECT_EQ(pairs[1].crc2.offset - pairs[1].crc1.offset, 4u);
  EXPECT_TRUE(pairs.back().printable);
}

TEST(CheckWordSearch, ALoneWordPairsWithANeighbourThatBothGamesShare) {
  const WordSnapshot first = words({0x0A1B2C3D, 0x00FF00FF, 5});
  const WordSnapshot other = words({0x5E6F7A8B, 0x00FF00FF, 6});
  const std::vector<CheckWord> found = differing_words(first, other, first);
  ASSERT_EQ(found.size(), 2u);  // the third word differs too
  const std::vector<CheckWordPair> pairs = lone_word_pairs(found[0], first, other, first);
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].crc1.offset, 0x100u);
  EXPECT_EQ(pairs[0].crc2.offset, 0x104u);
}

TEST(CheckWordSearch, SnapshotKeepsStillWordsThatAreNoPointers) {
  const std::vector<MemoryRegion> regions = {
      {0x5000'0000, 0x5001'0000, true, true, false, ""},
      {0x6000'0000, 0x7000'0000, false, false, false, ""},  // a reservation: no data
  };
  const ImageData image{"/emu", 0x40'0000, {{0x40'1000, 0x40'1014, true, true, true, "/emu"}}};
  // Words: still; moving; a 32-bit pointer; the halves of an 8-byte pointer; a value that
  // lies in a reservation, which nothing points at.
  std::vector<std::uint32_t> now = {0x1234, 1, 0x5000'0010, 0, 0x6000'0010};
  int looks = 0;
  const MemoryReader read = [&](Address, void* into, std::size_t size) {
    now[1] = static_cast<std::uint32_t>(++looks);
    std::memcpy(into, now.data(), size);
    return true;
  };
  const WordSnapshot taken =
      snapshot_words(image, regions, 8, read, [](std::chrono::milliseconds) {});
  EXPECT_EQ(looks, 3);
  EXPECT_EQ(taken.usable_word(0x1000), 0x1234u);
  EXPECT_FALSE(taken.usable_word(0x1004));  // moved between looks
  EXPECT_FALSE(taken.usable_word(0x1008));  // an address inside a mapping
  EXPECT_FALSE(taken.usable_word(0x100C));  // the high half of that 8-byte pointer
  EXPECT_EQ(taken.usable_word(0x1010), 0x6000'0010u);
}

TEST(CheckWordSearch, ImagesAreLookedAtTogether) {
  const ImageData first{"/emu", 0x40'0000, {{0x40'1000, 0x40'1008, true, true, true, "/emu"}}};
  const ImageData second{
      "/lib/libcore.so", 0x50'0000, {{0x50'1000, 0x50'1008, true, true, true, "/lib/libcore.so"}}};
  int pauses = 0;
  const MemoryReader read = [](Address, void* into, std::size_t size) {
    std::memset(into, 7, size);
    return true;
  };
  const std::vector<WordSnapshot> taken =
      snapshot_words({first, second}, {}, 8, read, [&](std::chrono::milliseconds) { ++pauses; });
  // Three looks over a second, not a second for each image.
  EXPECT_EQ(pauses, 2);
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[1].usable_word(0x1004), 0x07070707u);
}

}  // namespace
}  // namespace corvane
