// The stand-in emulator and its test helper, on every system: what the code under test
// relies on is checked here with plain reads and writes of the stand-in's memory.
#include "standin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace corvane::testing {
namespace {

using std::chrono::seconds;

// The `size` bytes at `at` of `bytes` as a little-endian number.
std::uint64_t little_endian(const std::vector<std::uint8_t>& bytes, std::size_t at,
                            std::size_t size = 4) {
  std::uint64_t value = 0;
  for (std::size_t i = size; i-- > 0;) value = value << 8 | bytes.at(at + i);
  return value;
}

std::uint64_t name_field(const Standin& standin, int index) {
  return standin.memory_base() + standin.tags_offset() + std::uint64_t{60} * index;
}

// In its executable or in its library, the data holds a pointer of the stand-in's own
// width; a 64-bit stand-in's memory lies above 4 GiB, where a pointer cut short misses it.
class StandinData : public ::testing::TestWithParam<bool> {};

TEST_P(StandinData, ItsIniFindsItsDataAndItsPointerIsItsOwnWidth) {
  const bool in_library = GetParam();
  const Standin standin(
      {.crc1 = 0x12345678, .crc2 = 0x9ABCDEF0, .tags = 0x200, .data_in_library = in_library});
  const std::string& ini = standin.ini_text();
  const std::string module =
      in_library
          ? std::string("module = ") +
                (CORVANE_EXE_SUFFIX[0] != '\0' ? "quorrix-core.dll" : "libquorrix-core.so") + "\n"
          : "";
  EXPECT_EQ(
      ini.rfind("[process]\nname = quorrix-standin" CORVANE_EXE_SUFFIX "\n" + module + "base = 0x",
                0),
      0U)
      << ini;
  EXPECT_NE(ini.find("\n\n[12345678-9ABCDEF0]\nname = Stand-in ROM\ntags = 0x200\n"),
            std::string::npos)
      << ini;
  // The offsets the ini gives, from the module base it reported, hold the memory pointer
  // and the check words.
  const std::size_t width = standin.pointer_size();
  EXPECT_EQ(width, sizeof(void*));
  const std::vector<std::uint8_t> data = standin.read_data_block();
  ASSERT_EQ(data.size(), width + 8);
  EXPECT_EQ(little_endian(data, 0, width), standin.memory_base());
  EXPECT_EQ(little_endian(data, width), 0x12345678U);
  EXPECT_EQ(little_endian(data, width + 4), 0x9ABCDEF0U);
  if (width == 8) EXPECT_GT(standin.memory_base(), std::uint64_t{1} << 32);
}

INSTANTIATE_TEST_SUITE_P(Places, StandinData, ::testing::Bool(),
                         [](const auto& test) { return test.param ? "Library" : "Executable"; });

TEST(StandinTest, MemoryPointerKinds) {
  struct Case {
    MemoryPointer kind;
    std::int64_t from_memory;  // pointer - memory base; -1: the pointer is 0
  };
  for (const Case& c : {Case{MemoryPointer::kMemory, 0}, Case{MemoryPointer::kZero, -1},
                        Case{MemoryPointer::kPageAfter, Standin::kMemorySize}}) {
    const Standin standin({.memory_pointer = c.kind});
    const std::uint64_t pointer =
        little_endian(standin.read_data_block(), 0, standin.pointer_size());
    EXPECT_EQ(pointer, c.from_memory < 0 ? 0 : standin.memory_base() + c.from_memory)
        << static_cast<int>(c.kind);
  }
}

TEST(StandinTest, ReportsNamesWrittenIntoItsTagTable) {
  struct Case {
    std::vector<std::uint8_t> field;  // as stored: groups of four reversed
    std::string report;
  };
  const std::vector<Case> cases = {
      {{0, 'n', 'n', 'A'}, "Ann"},
      // Quotation mark, backslash and a control byte are escaped; groups stay in order.
      {{'\\', 'b', '"', 'a', 0, 0, 1, 'c'}, "a\\\"b\\\\c\\x01"},
      // 20 characters: no zero byte at all.
      {{'D', 'C', 'B', 'A', 'H', 'G', 'F', 'E', 'L', 'K',
        'J', 'I', 'P', 'O', 'N', 'M', 'T', 'S', 'R', 'Q'},
       "ABCDEFGHIJKLMNOPQRST"},
  };
  Standin standin;
  for (int index = 16; index <= 19; ++index) {
    const Case& c = cases[static_cast<std::size_t>(index - 16) % cases.size()];
    std::vector<std::uint8_t> field = c.field;
    field.resize(20, 0);
    ASSERT_TRUE(standin.write_memory(name_field(standin, index), field));
    EXPECT_TRUE(standin.wait_for_tag(index, c.report, seconds(5))) << index;
  }
}

TEST(StandinTest, AGuardPageFollowsItsMemory) {
  const Standin standin({.fill = 0xAB});
  const std::uint64_t end = standin.memory_base() + Standin::kMemorySize;
  EXPECT_EQ(standin.read_memory(end - 4, 8), std::vector<std::uint8_t>(4, 0xAB));
  EXPECT_TRUE(standin.read_memory(end, 1).empty());
  EXPECT_FALSE(standin.write_memory(end, {1}));
}

TEST(StandinTest, SwitchingTheRomSwapsTheCheckWords) {
  Standin standin(
      {.crc1 = 0x11111111, .crc2 = 0x22222222, .other_crc1 = 0x33333333, .other_crc2 = 0x44444444});
  EXPECT_EQ(standin.switch_rom(), "33333333-44444444");
  std::vector<std::uint8_t> data = standin.read_data_block();
  EXPECT_EQ(little_endian(data, standin.pointer_size()), 0x33333333U);
  EXPECT_EQ(little_endian(data, standin.pointer_size() + 4), 0x44444444U);
  EXPECT_EQ(standin.switch_rom(), "11111111-22222222");
}

TEST(StandinTest, ACopyRunsUnderItsOwnName) {
  const Standin standin({.program_name = "emu", .program_dir = "sub dir"});
  EXPECT_EQ(standin.ini_text().rfind("[process]\nname = emu" CORVANE_EXE_SUFFIX "\n", 0), 0U)
      << standin.ini_text();
}

TEST(StandinTest, StoppingEndsIt) {
  Standin standin;
  EXPECT_TRUE(standin.running());
  standin.kill_only();
  EXPECT_FALSE(standin.running());
  EXPECT_FALSE(standin.wait_for_tag(16, "never", seconds(1)));
  standin.stop();
  EXPECT_FALSE(standin.running());
  EXPECT_THROW(standin.switch_rom(), std::runtime_error);
}

// The pointer-sized words of the stand-in's memory from `address` on, `count` of them.
std::vector<std::uint64_t> words(const Standin& standin, std::uint64_t address, std::size_t count) {
  const std::size_t width = standin.pointer_size();
  const std::vector<std::uint8_t> bytes = standin.read_memory(address, width * count);
  std::vector<std::uint64_t> values;
  for (std::size_t at = 0; at + width <= bytes.size(); at += width) {
    values.push_back(little_endian(bytes, at, width));
  }
  return values;
}

// Where eight words in a row equal `value` start in `values`; -1 when nowhere.
int run_of_eight(const std::vector<std::uint64_t>& values, std::uint64_t value) {
  for (std::size_t at = 0; at + 8 <= values.size(); ++at) {
    if (std::all_of(values.begin() + at, values.begin() + at + 8,
                    [&](std::uint64_t v) { return v == value; })) {
      return static_cast<int>(at);
    }
  }
  return -1;
}

bool holds_text(const std::vector<std::uint8_t>& bytes, const std::string& text) {
  return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

// In the realistic layout the ini names the machine library, whose data holds the memory
// pointer with neighbours of other values, and before it what a search must tell apart
// from it: eight words that equal the memory base until the game changes, a title that
// changes with the game and words that change while it runs.
TEST(StandinRealisticTest, ItsDataHoldsLookAlikesThatMoveWithTheGame) {
  Standin standin({.crc1 = 0x11111111,
                   .crc2 = 0x22222222,
                   .other_crc1 = 0x33333333,
                   .other_crc2 = 0x44444444,
                   .extra_args = {"--layout", "realistic"}});
  const std::string module =
      CORVANE_EXE_SUFFIX[0] != '\0' ? "quorrix-machine.dll" : "libquorrix-machine.so.1";
  EXPECT_EQ(standin.ini_text().rfind(
                "[process]\nname = quorrix-standin" CORVANE_EXE_SUFFIX "\nmodule = " + module +
                    "\nbase = 0x",
                0),
            0U)
      << standin.ini_text();
  const std::size_t width = standin.pointer_size();
  const std::uint64_t memory = standin.memory_base();
  const std::uint64_t pointer = standin.module_base() + standin.base_offset();
  constexpr std::size_t kBefore = 16;  // words before the pointer that are looked at
  const std::uint64_t from = pointer - kBefore * width;

  const std::vector<std::uint64_t> game1 = words(standin, from, kBefore + 2);
  ASSERT_EQ(game1.size(), kBefore + 2);
  EXPECT_EQ(game1[kBefore], memory);
  EXPECT_NE(game1[kBefore - 1], memory);
  EXPECT_NE(game1[kBefore + 1], memory);
  const int cluster = run_of_eight(game1, memory);
  EXPECT_GE(cluster, 0);
  EXPECT_TRUE(holds_text(standin.read_memory(from, kBefore * width), "QRX1"));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_NE(words(standin, from, kBefore), std::vector(game1.begin(), game1.begin() + kBefore))
      << "no word before the pointer changes while it runs";

  EXPECT_EQ(standin.switch_rom(), "33333333-44444444");
  const std::vector<std::uint64_t> game2 = words(standin, from, kBefore + 2);
  ASSERT_EQ(game2.size(), kBefore + 2);
  EXPECT_EQ(game2[kBefore], memory);
  EXPECT_EQ(run_of_eight(game2, memory), -1);
  EXPECT_EQ(run_of_eight(game2, memory + 0x2000), cluster);
  EXPECT_TRUE(holds_text(standin.read_memory(from, kBefore * width), "QRX2"));
  const std::vector<std::uint8_t> data = standin.read_data_block();
  ASSERT_EQ(data.size(), width + 8);
  EXPECT_EQ(little_endian(data, width), 0x33333333U);
  EXPECT_EQ(little_endian(data, width + 4), 0x44444444U);
}

// The modes a search for the emulator's data is practised on, each seen from outside.
struct ModeCase {
  const char* label;
  std::vector<std::string> args;
  void (*check)(Standin& standin);
};

void PrintTo(const ModeCase& mode, std::ostream* out) { *out << mode.label; }

class StandinModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(StandinModes, DoWhatTheySay) {
  Standin standin({.crc1 = 0x11111111,
                   .crc2 = 0x22222222,
                   .other_crc1 = 0x33333333,
                   .other_crc2 = 0x44444444,
                   .extra_args = GetParam().args});
  GetParam().check(standin);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StandinModes,
    ::testing::Values(
        ModeCase{"SecondGameAtStart",
                 {"--game", "2"},
                 [](Standin& standin) {
                   EXPECT_EQ(standin.rom_id(), "33333333-44444444");
                   const std::vector<std::uint8_t> data = standin.read_data_block();
                   EXPECT_EQ(little_endian(data, standin.pointer_size()), 0x33333333U);
                   EXPECT_EQ(standin.switch_rom(), "11111111-22222222");
                 }},
        ModeCase{"SecondGameRealistic",
                 {"--game", "2", "--layout", "realistic"},
                 [](Standin& standin) {
                   EXPECT_EQ(standin.rom_id(), "33333333-44444444");
                   const std::uint64_t from =
                       standin.module_base() + standin.base_offset() - 16 * standin.pointer_size();
                   EXPECT_GE(run_of_eight(words(standin, from, 16), standin.memory_base() + 0x2000),
                             0);
                 }},
        ModeCase{"TwoTagTables",
                 {"--name", "Ann", "--name", "Bo", "--tags-copy", "0x3000"},
                 [](Standin& standin) {
                   const std::vector<std::uint8_t> ann = {0, 'n', 'n', 'A'};
                   for (const std::uint64_t tags : {std::uint64_t{0x1000}, std::uint64_t{0x3000}}) {
                     const std::uint64_t table = standin.memory_base() + tags;
                     EXPECT_EQ(standin.read_memory(table + 16 * 60, 4), ann) << tags;
                     EXPECT_EQ(standin.read_memory(table + 17 * 60, 4),
                               (std::vector<std::uint8_t>{0, 0, 'o', 'B'}))
                         << tags;
                   }
                 }},
        ModeCase{"MemoryOfOneMebibyte",
                 {"--memory-size", "1M", "--fill", "5A"},
                 [](Standin& standin) {
                   const std::uint64_t end = standin.memory_base() + (std::uint64_t{1} << 20);
                   EXPECT_EQ(standin.read_memory(end - 4, 8), std::vector<std::uint8_t>(4, 0x5A));
                 }}),
    [](const auto& test) { return std::string(test.param.label); });

// With the memory pointer in a random slot, the ini's base finds it in every run, and not
// at one offset every time: a search must not count on the offset it found before.
class StandinRandomSlot : public ::testing::TestWithParam<const char*> {};

TEST_P(StandinRandomSlot, MovesThePointerBetweenRuns) {
  std::set<std::uint64_t> offsets;
  // Eight starts all on one of 64 slots by chance: once in 4 * 10^12.
  for (int start = 0; start < 8 && offsets.size() < 2; ++start) {
    const Standin standin({.extra_args = {"--layout", GetParam(), "--pointer-slot", "random"}});
    const std::vector<std::uint8_t> pointer =
        standin.read_memory(standin.module_base() + standin.base_offset(), standin.pointer_size());
    ASSERT_EQ(pointer.size(), standin.pointer_size());
    EXPECT_EQ(little_endian(pointer, 0, pointer.size()), standin.memory_base());
    offsets.insert(standin.base_offset());
  }
  EXPECT_EQ(offsets.size(), 2U);
}

INSTANTIATE_TEST_SUITE_P(Layouts, StandinRandomSlot, ::testing::Values("plain", "realistic"),
                         [](const auto& test) { return std::string(test.param); });

}  // namespace
}  // namespace corvane::testing
