// Name writes against a stand-in emulator, checked by reading its memory back directly.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "config/settings.h"
#include "driver.h"
#include "emulator/emulator.h"
#include "standin_emulator.h"

namespace corvane {
namespace {

using namespace emulator_test;
using testing::MemoryPointer;

constexpr std::uint8_t kFill = 0xA5;  // no encoded name byte has this value

// A private stand-in whose memory starts filled with kFill, so that every byte written
// shows.
StandinOptions filled() {
  StandinOptions result = options();
  result.fill = kFill;
  return result;
}

constexpr std::size_t kEntrySize = Emulator::kTagEntrySize;

// Offset of tag entry `index`'s name field in the stand-in's emulated memory.
std::size_t field_offset(const Standin& standin, int index) {
  // The table lies inside the 64 KiB memory, so its offset fits any size_t.
  return static_cast<std::size_t>(standin.tags_offset()) +
         kEntrySize * static_cast<std::size_t>(index);
}

Bytes whole_memory(const Standin& standin) {
  return standin.read_memory(standin.memory_base(), Standin::kMemorySize);
}

// Offsets at which `after` differs from `before`.
std::vector<std::size_t> changed(const Bytes& before, const Bytes& after) {
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < before.size() && i < after.size(); ++i) {
    if (before[i] != after[i]) offsets.push_back(i);
  }
  return offsets;
}

std::vector<std::size_t> range(std::size_t from, std::size_t to) {
  std::vector<std::size_t> offsets;
  for (std::size_t i = from; i < to; ++i) offsets.push_back(i);
  return offsets;
}

TEST(WriteName, EachPortChangesExactlyTheTwentyBytesOfItsEntry) {
  Standin standin(filled());
  Emulator emu = emulator_for(standin);
  ASSERT_TRUE(emu.rom_is_valid());
  Bytes before = whole_memory(standin);
  ASSERT_EQ(before, Bytes(Standin::kMemorySize, kFill));
  const Bytes data_block = standin.read_data_block();

  // Short, full-length, non-ASCII and empty: zero bytes and every position get written.
  const char* names[] = {"Ann", "ABCDEFGHIJKLMNOPQRST", "Zo\xC3\xAB", ""};
  for (int port = 0; port < kPlayers; ++port) {
    EXPECT_EQ(update_port(emu, port, names[port]), WriteOutcome::kWritten);
    const Bytes after = whole_memory(standin);
    const std::size_t field = field_offset(standin, player_tag(port));
    EXPECT_EQ(changed(before, after), range(field, field + Emulator::kNameSize)) << "port " << port;
    EXPECT_EQ(Bytes(after.begin() + field, after.begin() + field + Emulator::kNameSize),
              Emulator::encode_name(names[port]));
    before = after;
  }
  EXPECT_EQ(standin.read_data_block(), data_block);
}

TEST(WriteName, RomSwitchedSinceTheCheckWritesNothing) {
  Standin standin(filled());
  Config config = build_config(standin.ini_text());
  // The other game is listed too, with its tag table elsewhere.
  config.supported_config["5E6F7A8B-00FF00FF"] = {{"name", "Other"}, {"tags", "0x2000"}};
  Emulator emu = emulator_for(config);
  ASSERT_TRUE(emu.rom_is_valid());
  const Bytes before = whole_memory(standin);

  ASSERT_EQ(standin.switch_rom(), "5E6F7A8B-00FF00FF");
  EXPECT_EQ(emu.write_name(player_tag(0), "Ann"), WriteOutcome::kRomChanged);
  EXPECT_EQ(changed(before, whole_memory(standin)), range(0, 0))
      << "written at the old game's offset";
  EXPECT_EQ(emu.rom_id, "0A1B2C3D-00FF00FF") << "only a poll changes what was identified";

  // The next check identifies the new game; its own table gets the name.
  ASSERT_TRUE(emu.rom_is_valid());
  EXPECT_EQ(emu.write_name(player_tag(0), "Ann"), WriteOutcome::kWritten);
  const std::size_t field = 0x2000 + kEntrySize * player_tag(0);
  EXPECT_EQ(changed(before, whole_memory(standin)), range(field, field + Emulator::kNameSize));
}

struct MemoryCase {
  const char* label;
  MemoryPointer pointer;
  std::uint64_t tags;
  int index;
  WriteOutcome outcome;
  // Offsets in the emulated memory the write may change: [from, to).
  std::size_t from;
  std::size_t to;
};

void PrintTo(const MemoryCase& c, std::ostream* out) { *out << c.label; }

class WriteNameMemory : public ::testing::TestWithParam<MemoryCase> {};

// Wherever the memory pointer or the tag table lies, the write changes nothing outside
// the computed name field, and the stand-in's own data stays as it was.
TEST_P(WriteNameMemory, ChangesNothingOutsideTheComputedField) {
  const MemoryCase& c = GetParam();
  StandinOptions opts = filled();
  opts.memory_pointer = c.pointer;
  opts.tags = c.tags;
  Standin standin(opts);
  Config config = build_config(standin.ini_text());
  if (c.pointer == MemoryPointer::kZero) {
    // Were the base of 0 used, the entry would land exactly on the real one.
    config.supported_config.begin()->second["tags"] =
        std::to_string(standin.memory_base() + standin.tags_offset());
  }
  Emulator emu = emulator_for(config);
  ASSERT_TRUE(emu.rom_is_valid());
  const Bytes before = whole_memory(standin);
  const Bytes data_block = standin.read_data_block();

  EXPECT_EQ(emu.write_name(c.index, "Ann"), c.outcome);

  EXPECT_EQ(changed(before, whole_memory(standin)), range(c.from, c.to));
  EXPECT_EQ(standin.read_data_block(), data_block);
  // What cannot be read in full reads as nothing rather than as a misplaced name.
  EXPECT_EQ(emu.read_name(c.index).size(),
            c.outcome == WriteOutcome::kWritten ? Emulator::kNameSize : 0u);
}

constexpr int kLastTag = player_tag(kPlayers - 1);
// The last player's name field starts 12 bytes before the end of the memory.
constexpr std::uint64_t kCrossingTags = Standin::kMemorySize - kLastTag * kEntrySize - 12;

INSTANTIATE_TEST_SUITE_P(
    Layouts, WriteNameMemory,
    ::testing::Values(
        MemoryCase{"PointerZero", MemoryPointer::kZero, 0x1000, player_tag(0),
                   WriteOutcome::kMemoryBaseUnreadable, 0, 0},
        MemoryCase{"FieldCrossingTheEnd", MemoryPointer::kMemory, kCrossingTags, kLastTag,
                   WriteOutcome::kNotWritable, 0, 0},
        MemoryCase{"EntryBeforeTheCrossingOne", MemoryPointer::kMemory, kCrossingTags, kLastTag - 1,
                   WriteOutcome::kWritten, kCrossingTags + (kLastTag - 1) * kEntrySize,
                   kCrossingTags + (kLastTag - 1) * kEntrySize + Emulator::kNameSize}),
    [](const auto& test) { return std::string(test.param.label); });

// Where a name field lies against the page after the emulated memory.
struct PageLayout {
  const char* label;
  MemoryPointer pointer;
  std::uint64_t tags;  // as configured, whatever the stand-in was told
  int index;
};

void PrintTo(const PageLayout& c, std::ostream* out) { *out << c.label; }

using PageCase = std::tuple<testing::PageAfter, PageLayout>;

class WriteNameNextToAPage : public ::testing::TestWithParam<PageCase> {};

// Through /proc/<pid>/mem, or WriteProcessMemory, such pages can be written all the same;
// the emulator itself could never write there, so neither may a name.
TEST_P(WriteNameNextToAPage, WritesNothingWhereTheEmulatorCannotWrite) {
  const auto& [page, layout] = GetParam();
  StandinOptions opts = filled();
  opts.page_after = page;
  opts.memory_pointer = layout.pointer;
  Standin standin(opts);
  Config config = build_config(standin.ini_text());
  config.supported_config.begin()->second["tags"] = std::to_string(layout.tags);
  Emulator emu = emulator_for(config);
  ASSERT_TRUE(emu.rom_is_valid());
  // The memory and the page after it, as far as they can be read.
  const auto memory_and_page = [&] {
    return standin.read_memory(standin.memory_base(), Standin::kMemorySize + 4096);
  };
  const Bytes before = memory_and_page();
  const Bytes data_block = standin.read_data_block();

  EXPECT_EQ(emu.write_name(layout.index, "Ann"), WriteOutcome::kNotWritable);

  EXPECT_EQ(memory_and_page(), before);
  EXPECT_EQ(standin.read_data_block(), data_block);
}

constexpr std::uint64_t kPage = 4096;

INSTANTIATE_TEST_SUITE_P(
    Pages, WriteNameNextToAPage,
    ::testing::Combine(
        ::testing::ValuesIn(Standin::page_kinds()),
        ::testing::Values(
            PageLayout{"FieldCrossingIntoIt", MemoryPointer::kMemory, kCrossingTags, kLastTag},
            // The first player's field starts 100 bytes into the page.
            PageLayout{"FieldInsideIt", MemoryPointer::kMemory,
                       Standin::kMemorySize + 100 - player_tag(0) * kEntrySize, player_tag(0)},
            // The memory pointer points at the page; the first player's entry lies within
            // its first 4 KiB.
            PageLayout{"PointerIntoIt", MemoryPointer::kPageAfter,
                       kPage - player_tag(0) * kEntrySize - 100, player_tag(0)})),
    [](const auto& test) {
      return std::string(to_string(std::get<0>(test.param))) + "_" + std::get<1>(test.param).label;
    });

// The stand-in with fresh memory, a tag table whose last player's entry crosses from the memory
// into a page the emulator may write, and an Emulator that has identified its ROM.
struct MidwayFixture {
  Standin standin;
  Emulator emu;
  Bytes before;

  MidwayFixture()
      : standin([] {
          StandinOptions opts = filled();
          opts.page_after = testing::PageAfter::kReadWrite;
          opts.tags = kCrossingTags;
          return opts;
        }()),
        emu(emulator_for(standin)) {
    before = whole_memory(standin);
  }
};

// What changes in the emulator's memory while a name is written, made through the test
// seam: right before the write (0 bytes written) or between the write and its check (20).
// A byte of the field changed before the write is simply written over.
enum class Change {
  kPointerSwapped,     // the memory pointer moves to another block of the memory
  kCheckWordsSwapped,  // the first check word names an unlisted ROM
  kFieldByteChanged,   // another writer puts its own value into the field's first byte
};

struct RaceCase {
  const char* label;
  Change change;
  std::size_t after_bytes;  // the seam's count at which the change is made
};

void PrintTo(const RaceCase& c, std::ostream* out) { *out << c.label; }

class WriteNameRace : public ::testing::TestWithParam<RaceCase> {};

constexpr std::uint8_t kForeignByte = 0x77;  // neither kFill nor a byte of "Ann"

// A write holds only while what was checked still holds: a change caught is reported as
// such, and in the end the field holds its old bytes, except a byte another wrote.
TEST_P(WriteNameRace, IsCaughtAndLeavesTheOldBytes) {
  const RaceCase& c = GetParam();
  MidwayFixture f;
  ASSERT_TRUE(f.emu.rom_is_valid());
  const std::size_t field = field_offset(f.standin, kLastTag - 1);
  const std::uint64_t pointer = f.standin.module_base() + f.standin.base_offset();
  f.emu.after_each_byte = [&, done = false](std::size_t written) mutable {
    if (written != c.after_bytes || done) return;
    done = true;
    switch (c.change) {
      case Change::kPointerSwapped: {
        // Stored as the stand-in stores its pointer: little-endian, at its own width.
        const std::uint64_t other = f.standin.memory_base() + 0x8000;
        Bytes stored;
        for (std::size_t i = 0; i < f.standin.pointer_size(); ++i) {
          stored.push_back(static_cast<std::uint8_t>(other >> (8 * i)));
        }
        ASSERT_TRUE(f.standin.write_memory(pointer, stored));
        break;
      }
      case Change::kCheckWordsSwapped:
        ASSERT_TRUE(f.standin.write_memory(f.standin.module_base() + f.standin.crc1_offset(),
                                           Bytes{0x8B, 0x7A, 0x6F, 0x5E}));
        break;
      case Change::kFieldByteChanged:
        ASSERT_TRUE(f.standin.write_memory(f.standin.memory_base() + field, Bytes{kForeignByte}));
        break;
    }
  };

  EXPECT_EQ(f.emu.write_name(kLastTag - 1, "Ann"), WriteOutcome::kGameChanged);

  Bytes expected = f.before;
  if (c.change == Change::kFieldByteChanged) expected[field] = kForeignByte;
  EXPECT_EQ(whole_memory(f.standin), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, WriteNameRace,
    ::testing::Values(RaceCase{"PointerSwappedBeforeTheWrite", Change::kPointerSwapped, 0},
                      RaceCase{"PointerSwappedAfterTheWrite", Change::kPointerSwapped, 20},
                      RaceCase{"CheckWordsSwappedBeforeTheWrite", Change::kCheckWordsSwapped, 0},
                      RaceCase{"CheckWordsSwappedAfterTheWrite", Change::kCheckWordsSwapped, 20},
                      RaceCase{"FieldByteChangedAfterTheWrite", Change::kFieldByteChanged, 20}),
    [](const auto& test) { return std::string(test.param.label); });

// One writer at a time: a second write to the same emulator, started while the first
// holds its turn, waits about a second, says so and writes nothing; the first lands whole.
TEST(WriteNameTurns, ASecondWriterWaitsThenWritesNothing) {
  MidwayFixture f;
  ASSERT_TRUE(f.emu.rom_is_valid());
  Emulator second = emulator_for(f.standin);
  ASSERT_TRUE(second.rom_is_valid());
  WriteOutcome second_outcome = WriteOutcome::kWritten;
  std::chrono::steady_clock::duration waited{};
  f.emu.after_each_byte = [&, done = false](std::size_t written) mutable {
    if (written != Emulator::kNameSize || done) return;
    done = true;
    // From another thread, as a turn belongs to the thread that took it.
    std::thread other([&] {
      const auto start = std::chrono::steady_clock::now();
      second_outcome = second.write_name(kLastTag - 1, "Bob");
      waited = std::chrono::steady_clock::now() - start;
    });
    other.join();
  };

  EXPECT_EQ(f.emu.write_name(kLastTag - 1, "Ann"), WriteOutcome::kWritten);

  EXPECT_EQ(second_outcome, WriteOutcome::kAnotherWriter);
  EXPECT_GE(waited, std::chrono::milliseconds(Emulator::kTurnPatienceMs));
  EXPECT_EQ(f.emu.read_name(kLastTag - 1), std::string("Ann") + std::string(17, '\0'));
  // The turn passes on once the first is done.
  EXPECT_EQ(second.write_name(kLastTag - 1, "Bob"), WriteOutcome::kWritten);
}

TEST(WriteNameMidway, AnEmulatorEndingMidwayIsReportedAsEnded) {
  MidwayFixture f;
  ASSERT_TRUE(f.emu.rom_is_valid());
  f.emu.after_each_byte = [&](std::size_t written) {
    if (written != Emulator::kNameSize || !f.standin.running()) return;
    f.standin.kill_only();
    // Killed, a process lets go of its memory only a moment later.
    while (f.standin.running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };

  EXPECT_EQ(f.emu.write_name(kLastTag - 1, "newname"), WriteOutcome::kEmulatorEnded);
}

}  // namespace
}  // namespace corvane
