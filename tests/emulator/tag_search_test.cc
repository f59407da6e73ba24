// The search for a tag table over memory laid out in the test: mappings, seams between
// the parts it reads, and memory that cannot be read.
#include "emulator/tag_search.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvane {
namespace {

using vellox::os::MemoryRegion;

constexpr Address kStart = 0x10000;
constexpr std::size_t kEntry = 60;

// A name's stored field, built here by hand: bytes in order, zero-filled to 20, each
// group of four reversed.
std::vector<std::uint8_t> stored(const std::string& name) {
  std::vector<std::uint8_t> plain(20, 0);
  std::memcpy(plain.data(), name.data(), std::min<std::size_t>(name.size(), 20));
  std::vector<std::uint8_t> field(20);
  for (std::size_t i = 0; i < 20; ++i) field[i - i % 4 + 3 - i % 4] = plain[i];
  return field;
}

// Memory of a process as the search sees it: bytes from kStart on, the mappings over
// them, and pages whose reads fail although their mapping is readable.
struct FakeMemory {
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(0x8000, 0xAA);
  std::vector<MemoryRegion> regions{{kStart, kStart + 0x8000, true, true, false, ""}};
  std::vector<Address> failing_pages;  // 4 KiB pages

  void put(Address at, const std::vector<std::uint8_t>& data) {
    std::memcpy(bytes.data() + (at - kStart), data.data(), data.size());
  }
  // Player 1's name field at `at`, the next players' 60 bytes apart.
  void put_names(Address at, const std::vector<std::string>& names) {
    for (std::size_t n = 0; n < names.size(); ++n) put(at + n * kEntry, stored(names[n]));
  }
  // Splits the one mapping at `at`; the part from `at` to `end` gets `readable`.
  void split(Address at, Address end, bool readable) {
    regions = {{kStart, at, true, true, false, ""},
               {at, end, readable, readable, false, ""},
               {end, kStart + bytes.size(), true, true, false, ""}};
  }
  TagSearchReport search(const std::vector<std::string>& names, std::size_t chunk = 1 << 20,
                         Address from = kStart, Address to = ~Address{0}) const {
    return search_tags(
        TagPattern(names), regions, from, to,
        [this](Address at, void* into, std::size_t size) {
          for (const Address page : failing_pages) {
            if (at < page + 4096 && page < at + size) return false;
          }
          std::memcpy(into, bytes.data() + (at - kStart), size);
          return true;
        },
        {}, chunk);
  }
};

struct HitCase {
  const char* label;
  std::vector<std::string> stored_names;  // at kStart + 0x1000
  std::vector<std::string> searched;
  std::uint64_t hits;
};

void PrintTo(const HitCase& c, std::ostream* out) { *out << c.label; }

class TagSearchMatch : public ::testing::TestWithParam<HitCase> {};

// A name matches on its own bytes and the zero after it; the rest of the field is free.
TEST_P(TagSearchMatch, FindsTheNamesAsStored) {
  const HitCase& c = GetParam();
  FakeMemory memory;
  memory.put_names(kStart + 0x1000, c.stored_names);
  const TagSearchReport report = memory.search(c.searched);
  EXPECT_EQ(report.hit_count, c.hits);
  if (c.hits == 1) {
    EXPECT_EQ(report.hits.at(0), kStart + 0x1000);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, TagSearchMatch,
    ::testing::Values(
        HitCase{"OneName", {"Ann"}, {"Ann"}, 1},
        HitCase{"TwoNames", {"Ann", "Bob"}, {"Ann", "Bob"}, 1},
        HitCase{"FourNames", {"Ann", "Bob", "Cy", "Dee"}, {"Ann", "Bob", "Cy", "Dee"}, 1},
        HitCase{"SecondNameDiffers", {"Ann", "Bob"}, {"Ann", "Bo"}, 0},
        HitCase{"PlayersSwapped", {"Ann", "Bob"}, {"Bob", "Ann"}, 0},
        HitCase{"LongerNameStored", {"Anna"}, {"Ann"}, 0},
        HitCase{"ShorterNameStored", {"An"}, {"Ann"}, 0},
        HitCase{"TwentyCharacters", {"ABCDEFGHIJKLMNOPQRST"}, {"ABCDEFGHIJKLMNOPQRST"}, 1},
        // Cut to 20 as write_name cuts it.
        HitCase{"CutToTwenty", {"ABCDEFGHIJKLMNOPQRST"}, {"ABCDEFGHIJKLMNOPQRSTUVW"}, 1},
        // Cleaned as write_name cleans it: the tab becomes "?".
        HitCase{"Cleaned", {"A?b"}, {"A\tb"}, 1}, HitCase{"CaseMatters", {"Ann"}, {"ann"}, 0}),
    [](const auto& test) { return std::string(test.param.label); });

TEST(TagSearch, BytesAfterTheNamesZeroAreFree) {
  FakeMemory memory;
  std::vector<std::uint8_t> field = stored("Ann");
  // Plain order "Ann\0" then junk: the junk lies in the next groups.
  for (std::size_t i = 4; i < 20; ++i) field[i] = 0x5A;
  memory.put(kStart + 0x2000, field);
  EXPECT_EQ(memory.search({"Ann"}).hit_count, 1U);
}

TEST(TagSearch, ListsEveryPlaceInOrder) {
  FakeMemory memory;
  memory.put_names(kStart + 0x3000, {"Ann", "Bob"});
  memory.put_names(kStart + 0x100, {"Ann", "Bob"});
  const TagSearchReport report = memory.search({"Ann", "Bob"});
  EXPECT_EQ(report.hit_count, 2U);
  EXPECT_EQ(report.hits, (std::vector<Address>{kStart + 0x100, kStart + 0x3000}));
}

TEST(TagSearch, KeepsTheFirstPlacesAndCountsTheRest) {
  FakeMemory memory;
  for (Address at = kStart; at + 20 <= kStart + 0x8000; at += 64) memory.put(at, stored("Zed"));
  const TagSearchReport report = memory.search({"Zed"});
  EXPECT_EQ(report.hit_count, 0x8000 / 64);
  EXPECT_EQ(report.hits.size(), TagSearchReport::kKeptHits);
}

// The memory is read in parts; a table across the seam between two is found once, at
// every position of the seam within it.
TEST(TagSearch, FindsATableAcrossTheSeamOfTwoParts) {
  for (std::size_t into = 0; into <= kEntry + 20; ++into) {
    FakeMemory memory;
    const Address at = kStart + 0x1000 - into;
    memory.put_names(at, {"Ann", "Bob"});
    const TagSearchReport report = memory.search({"Ann", "Bob"}, 0x1000);
    EXPECT_EQ(report.hit_count, 1U) << "seam " << into << " bytes into the table";
    EXPECT_EQ(report.hits.at(0), at);
  }
}

// Two mappings that touch are one stretch of memory: a name may cross from one into the
// next, as a page boundary falls where the emulator changed a protection.
TEST(TagSearch, FindsANameAcrossTwoMappingsThatTouch) {
  FakeMemory memory;
  memory.split(kStart + 0x2000, kStart + 0x3000, true);
  memory.put_names(kStart + 0x2000 - 2, {"Annabel"});
  const TagSearchReport report = memory.search({"Annabel"});
  EXPECT_EQ(report.hit_count, 1U);
  EXPECT_EQ(report.mappings_searched, 3U);
  EXPECT_EQ(report.bytes_searched, 0x8000U);
}

TEST(TagSearch, PassesOverAMappingItMayNotReadAndSearchesOn) {
  FakeMemory memory;
  memory.split(kStart + 0x2000, kStart + 0x3000, false);
  memory.put_names(kStart + 0x4000, {"Ann"});
  // A table that starts before the unreadable mapping and would end in it.
  memory.put_names(kStart + 0x2000 - 30, {"Ann", "Bob"});
  memory.put_names(kStart + 0x4000, {"Ann", "Bob"});
  const TagSearchReport report = memory.search({"Ann", "Bob"});
  EXPECT_EQ(report.hits, std::vector<Address>{kStart + 0x4000});
  EXPECT_EQ(report.mappings_unreadable, 1U);
  EXPECT_EQ(report.bytes_unreadable, 0x1000U);
  EXPECT_EQ(report.bytes_searched, 0x7000U);
}

// A mapping that says it is readable but whose reads fail (Linux's [vvar], say): only the
// failing page is lost, and nothing matches across it.
TEST(TagSearch, LosesOnlyThePagesWhoseReadsFail) {
  FakeMemory memory;
  memory.failing_pages = {kStart + 0x2000};
  memory.put_names(kStart + 0x1000, {"Ann"});
  memory.put_names(kStart + 0x5000, {"Ann"});
  memory.put(kStart + 0x3000 - 3, stored("Ann"));  // from the failing page into the next
  const TagSearchReport report = memory.search({"Ann"}, 0x4000);
  EXPECT_EQ(report.hits, (std::vector<Address>{kStart + 0x1000, kStart + 0x5000}));
  EXPECT_EQ(report.bytes_unreadable, 0x1000U);
}

TEST(TagSearch, SearchesOnlyFromTheStartUpToTheEnd) {
  FakeMemory memory;
  memory.put_names(kStart + 0x100, {"Ann"});
  memory.put_names(kStart + 0x4000, {"Ann"});
  memory.put_names(kStart + 0x7000, {"Ann"});
  // The last table ends 20 bytes in: an end 19 bytes in cuts it off.
  const TagSearchReport report =
      memory.search({"Ann"}, 1 << 20, kStart + 0x200, kStart + 0x7000 + 19);
  EXPECT_EQ(report.hits, std::vector<Address>{kStart + 0x4000});
  EXPECT_EQ(report.bytes_searched, 0x7000U + 19 - 0x200);
}

// The image's data runs from the region at its base through its mappings without a gap
// after it and the zero-filled data right after them, and stops there.
TEST(ImageDataRegions, AreTheWritableRegionsFromTheBaseUpToTheFirstGap) {
  const std::vector<MemoryRegion> regions = {
      {0x1000, 0x2000, true, true, false, ""},  // before the image
      {0x4000, 0x5000, true, false, true, ""},  // the image's header and code
      {0x5000, 0x6000, true, true, true, ""},   // its data
      {0x6000, 0x7000, true, true, false, ""},  // its zero-filled data
      {0x7000, 0x8000, true, true, false, ""},  // a heap right after it
      {0x9000, 0xA000, true, true, true, ""}};  // after a gap: another image
  const auto data = image_data_regions(regions, 0x4000);
  ASSERT_EQ(data.size(), 2U);
  EXPECT_EQ(data[0].start, 0x5000U);
  EXPECT_EQ(data[1].start, 0x6000U);
}

// With the image's size from its header, its data is every writable region inside it,
// mapped from no file as Wine lays out a PE image whose sections are not page-aligned.
TEST(ImageDataRegions, WithTheImageSizeAreTheWritableRegionsInsideIt) {
  const std::vector<MemoryRegion> regions = {
      {0x4000, 0x5000, true, false, false, ""},  // header
      {0x5000, 0x6000, true, false, false, ""},  // code
      {0x6000, 0x7000, true, true, false, ""},   // data
      {0x7000, 0x8000, true, false, false, ""},  // read-only data
      {0x8000, 0x9000, true, true, false, ""},   // zero-filled data, the image's last page
      {0x9000, 0xA000, true, true, false, ""}};  // a heap right after it
  const auto data = image_data_regions(regions, 0x4000, 0x5000);
  ASSERT_EQ(data.size(), 2U);
  EXPECT_EQ(data[0].start, 0x6000U);
  EXPECT_EQ(data[1].start, 0x8000U);
}

TEST(TagSearch, RefusesNoNamesTooManyOrAnEmptyOne) {
  EXPECT_THROW(TagPattern({}), std::invalid_argument);
  EXPECT_THROW(TagPattern({"A", "B", "C", "D", "E"}), std::invalid_argument);
  EXPECT_THROW(TagPattern({"Ann", ""}), std::invalid_argument);
}

}  // namespace
}  // namespace corvane
