// The memory pointer's search over made-up memory: which values count, how they rank,
// which stay, and how a library is named.
#include "emulator/pointer_search.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace corvane {
namespace {

using vellox::os::MemoryRegion;

// Memory of made-up addresses: each region's bytes, read all or nothing.
class FakeMemory {
 public:
  void put(Address at, std::vector<std::uint8_t> bytes) { blocks_[at] = std::move(bytes); }
  // `words` from `at` on, then zeros to the end of the page.
  void put_words(Address at, const std::vector<std::uint64_t>& words) {
    std::vector<std::uint8_t> bytes(0x1000);
    std::memcpy(bytes.data(), words.data(), words.size() * 8);
    put(at, std::move(bytes));
  }
  MemoryReader reader() const {
    return [this](Address at, void* into, std::size_t size) {
      for (const auto& [start, bytes] : blocks_) {
        if (at >= start && at + size <= start + bytes.size()) {
          std::memcpy(into, bytes.data() + (at - start), size);
          return true;
        }
      }
      return false;
    };
  }

 private:
  std::map<Address, std::vector<std::uint8_t>> blocks_;
};

constexpr Address kMemory = 0x7000'0000;          // the emulated memory's mapping
constexpr Address kTable = kMemory + 0x2000;      // player 1's entry
constexpr std::int64_t kTags = 0x2000 - 16 * 60;  // from the mapping's start

const std::vector<MemoryRegion> kRegions = {
    {0x40'0000, 0x40'1000, true, false, true, "/emu"},
    {0x40'1000, 0x40'2000, true, true, true, "/emu"},
    {0x50'0000, 0x50'1000, true, true, true, "/lib/libcore.so.2.0.0"},
    {kMemory, kMemory + 0x10000, true, true, false, ""},
};

ImageData image(const std::string& path, Address base, Address data) {
  return {path, base, {{data, data + 0x1000, true, true, true, path}}};
}

TEST(PointerSearch, KeepsValuesIntoTheTablesMappingAtOrBelowItsFirstEntry) {
  FakeMemory memory;
  memory.put_words(0x40'1000, {
                                  kMemory,            // the mapping's start: tags kTags
                                  kMemory + 0x100,    // inside, below the table
                                  kTable,             // player 1's entry itself: tags < 0
                                  kMemory - 8,        // below the mapping
                                  kMemory + 0x20000,  // past the mapping
                                  0,
                              });
  const PointerSearchReport found = find_pointer_candidates(
      {image("/emu", 0x40'0000, 0x40'1000)}, kRegions, {kTable}, 0x10'0000, 8, memory.reader());
  // The nearest below the table first.
  ASSERT_EQ(found.count, 2u);
  EXPECT_EQ(found.candidates[0].offset, 0x1008u);
  EXPECT_EQ(found.candidates[0].tags, kTags - 0x100);
  EXPECT_EQ(found.candidates[1].offset, 0x1000u);
  EXPECT_EQ(found.candidates[1].tags, kTags);
}

TEST(PointerSearch, TheSpanBoundsHowFarBelowTheTable) {
  FakeMemory memory;
  memory.put_words(0x40'1000, {kMemory, kTable - 16 * 60});
  const PointerSearchReport found = find_pointer_candidates(
      {image("/emu", 0x40'0000, 0x40'1000)}, kRegions, {kTable}, 0x1000, 8, memory.reader());
  ASSERT_EQ(found.count, 1u);
  EXPECT_EQ(found.candidates[0].tags, 0);
}

TEST(PointerSearch, AValueAloneComesBeforeARunOfEqualValues) {
  FakeMemory memory;
  // A table of entries that all equal the memory's start for now, then the pointer alone.
  memory.put_words(0x40'1000, {kMemory, kMemory, kMemory, kMemory, 0, kMemory, 0});
  const PointerSearchReport found = find_pointer_candidates(
      {image("/emu", 0x40'0000, 0x40'1000)}, kRegions, {kTable}, 0x10'0000, 8, memory.reader());
  ASSERT_EQ(found.count, 5u);
  EXPECT_EQ(found.candidates[0].offset, 0x1028u);
  EXPECT_EQ(found.candidates[0].equal_run, 1u);
  EXPECT_EQ(found.candidates[1].equal_run, 4u);
}

TEST(PointerSearch, AmongEqualCandidatesTheImageThatHoldsMostComesFirst) {
  std::vector<PointerCandidate> candidates = {
      {"/emu", 0x10, kMemory, kTable, kTags, 1},
      {"/lib/libcore.so.2.0.0", 0x20, kMemory, kTable, kTags, 1},
      {"/lib/libcore.so.2.0.0", 0x30, kMemory, kTable, kTags, 1},
  };
  rank_candidates(candidates);
  EXPECT_EQ(candidates[0].image, "/lib/libcore.so.2.0.0");
  EXPECT_EQ(candidates[2].image, "/emu");
}

TEST(PointerSearch, TheRuntimesOwnRecordsComeLast) {
  std::vector<PointerCandidate> candidates = {
      {"/lib/x86_64-linux-gnu/ld-linux-x86-64.so.2", 0x10, kMemory, kTable, kTags, 1},
      {"C:\\windows\\system32\\NTDLL.DLL", 0x10, kMemory, kTable, kTags, 1},
      {"/emu", 0x20, kMemory, kTable, kTags, 8},  // even one of a run comes before them
  };
  rank_candidates(candidates);
  EXPECT_EQ(candidates[0].image, "/emu");
}

TEST(PointerSearch, OnlyTheSameImageOffsetAndTagsStayAfterARestart) {
  const std::vector<PointerCandidate> before = {
      {"/emu", 0x10, kMemory, kTable, kTags, 1},
      {"/emu", 0x18, kMemory, kTable, kTags, 1},
      {"/lib/libcore.so.2.0.0", 0x20, kMemory, kTable, kTags, 1},
  };
  const std::vector<PointerCandidate> after = {
      {"/emu", 0x10, kMemory + 0x5000, kTable + 0x5000, kTags, 1},      // moved with the memory
      {"/emu", 0x18, kMemory + 0x5000, kTable + 0x5000, kTags + 8, 1},  // other tags
      {"/lib/libother.so", 0x20, kMemory, kTable, kTags, 1},            // other image
  };
  const std::vector<PointerCandidate> kept = stable_candidates(before, after);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].offset, 0x10u);
}

TEST(PointerSearch, MemoryStaysBoundedWithManyCandidates) {
  FakeMemory memory;
  // A page of alternating values: no runs, each a candidate.
  std::vector<std::uint64_t> words;
  for (int i = 0; i < 512; ++i) words.push_back(kMemory + (i % 2) * 8);
  std::vector<ImageData> images;
  for (Address at = 0x100'0000; at < 0x100'0000 + 20 * 0x1000; at += 0x1000) {
    memory.put_words(at, words);
    images.push_back(image("/lib/lib" + std::to_string(at) + ".so", at, at));
  }
  const PointerSearchReport found =
      find_pointer_candidates(images, kRegions, {kTable}, 0x10'0000, 8, memory.reader());
  EXPECT_EQ(found.count, 20u * 512u);
  EXPECT_EQ(found.candidates.size(), PointerSearchReport::kKept);
}

struct ModuleRow {
  const char* path;
  std::vector<std::string> modules;
  const char* value;
};

class ModuleValue : public ::testing::TestWithParam<ModuleRow> {};

TEST_P(ModuleValue, NamesTheLibraryAsItsUsersKnowIt) {
  const ModuleRow& row = GetParam();
  EXPECT_EQ(module_value(row.path, "/usr/bin/emu", row.modules), row.value);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ModuleValue,
    ::testing::Values(
        ModuleRow{"/usr/bin/emu", {"/usr/bin/emu", "/lib/libc.so.6"}, ""},
        ModuleRow{"/lib/libm64.so.2.0.0", {"/usr/bin/emu", "/lib/libm64.so.2.0.0"}, "libm64.so.2"},
        ModuleRow{"/lib/core.dll", {"/usr/bin/emu", "/lib/core.dll"}, "core.dll"},
        // Two versions of one library: the soname names both, the file name one.
        ModuleRow{"/lib/libm64.so.2.0.0",
                  {"/usr/bin/emu", "/lib/libm64.so.2.0.0", "/lib/libm64.so.2.1.0"},
                  "libm64.so.2.0.0"},
        // Two copies of one file: as much of the path as tells them apart.
        ModuleRow{"/opt/b/libcore.so",
                  {"/usr/bin/emu", "/opt/a/libcore.so", "/opt/b/libcore.so"},
                  "b/libcore.so"}));

}  // namespace
}  // namespace corvane
