// The Emulator: how a name is stored in a tag entry, and against a real stand-in emulator
// process: attaching, identifying the ROM and its memory, and name writes checked by
// reading its memory back directly.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "config/settings.h"
#include "driver.h"
#include "emulator/emulator.h"
#include "emulator/status.h"
#include "standin_emulator.h"

namespace corvane {
namespace {

using namespace emulator_test;
using std::chrono::seconds;
using testing::MemoryPointer;

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The stored field, written group by group as the game expects it.
Bytes stored(const std::string& plain) {
  Bytes field = bytes_of(plain);
  field.resize(Emulator::kNameSize, 0);
  Bytes result;
  for (std::size_t group = 0; group < Emulator::kNameSize; group += 4) {
    for (std::size_t k = 4; k-- > 0;) result.push_back(field[group + k]);
  }
  return result;
}

struct EncodeCase {
  const char* label;
  std::string name;
  std::string plain;  // the field before grouping, without the zero fill
};

class EncodeName : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeName, StoresCleanedNameInReversedGroups) {
  EXPECT_EQ(Emulator::encode_name(GetParam().name), stored(GetParam().plain));
}

INSTANTIATE_TEST_SUITE_P(
    Names, EncodeName,
    ::testing::Values(
        EncodeCase{"Empty", "", ""}, EncodeCase{"TwoLetters", "Ab", "Ab"},
        EncodeCase{"ExactlyTwenty", "ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOPQRST"},
        EncodeCase{"CutToTwenty", "ABCDEFGHIJKLMNOPQRSTUVWXY", "ABCDEFGHIJKLMNOPQRST"},
        EncodeCase{"AccentedLetterIsOneMark", "Zo\xC3\xAB", "Zo?"},
        EncodeCase{"FourByteCharacterIsOneMark", "a\xF0\x9F\x98\x80z", "a?z"},
        EncodeCase{"Tab", "a\tb", "a?b"}, EncodeCase{"DeleteAndNewline", "x\x7Fy\n", "x?y?"},
        EncodeCase{"PrintableEdges", " ~", " ~"},
        EncodeCase{"CutCountsCharactersNotBytes",
                   "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3"
                   "\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
                   "\xC3\xA9Z",
                   "????????????????????"}),
    [](const auto& test) { return std::string(test.param.label); });

TEST(EncodeName, TwoLetterNameMatchesTheGameLayout) {
  const Bytes expected = {0x00, 0x00, 0x62, 0x41, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(Emulator::encode_name("Ab"), expected);
}

TEST(SwapBytes, PadsToWholeGroupsAndReversesEachInPlace) {
  EXPECT_EQ(Emulator::swap_bytes({1, 2, 3, 4, 5, 6}, 4), (Bytes{4, 3, 2, 1, 0, 0, 6, 5}));
  EXPECT_EQ(Emulator::swap_bytes({1, 2, 3, 4, 5, 6}, 2), (Bytes{2, 1, 4, 3, 6, 5}));
  EXPECT_EQ(Emulator::swap_bytes({}, 4), Bytes{});
}

TEST(DecodeName, ReversesTheEncodingKeepingZeroBytes) {
  EXPECT_EQ(Emulator::decode_name(Emulator::encode_name("Player")),
            std::string("Player\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 20));
}

// Where the stand-in keeps tag entry `index`.
Address standin_tag(const Standin& standin, int index) {
  return standin.memory_base() + standin.tags_offset() +
         Address{Emulator::kTagEntrySize} * static_cast<Address>(index);
}

// The offset from the module base of the page after the stand-in's memory, where nothing
// is mapped, within reach of a 32-bit program. Each test checks that it is unreadable
// there before relying on it.
std::int64_t unmapped_offset(const Standin& standin) {
  return static_cast<std::int64_t>(standin.memory_base() + Standin::kMemorySize) -
         static_cast<std::int64_t>(standin.module_base());
}

bool unreadable_there(const Standin& standin) {
  return standin.read_memory(standin.memory_base() + Standin::kMemorySize, 1).empty();
}

TEST(EmulatorProcess, AttachesAndIdentifiesASupportedRom) {
  Standin standin(options());
  Emulator emu = emulator_for(standin);

  ASSERT_TRUE(emu.process_is_running());
  EXPECT_EQ(emu.proc->pid, standin.pid());
  EXPECT_EQ(emu.proc->name, image_name(private_name()));
  EXPECT_EQ(emu.exe, standin.module_base());

  EXPECT_TRUE(emu.rom_is_valid());
  EXPECT_EQ(emu.crc1, "0A1B2C3D");
  EXPECT_EQ(emu.crc2, "00FF00FF");
  EXPECT_EQ(emu.rom_id, "0A1B2C3D-00FF00FF");
  EXPECT_EQ(emu.get_tag_base(17),
            standin.memory_base() + standin.tags_offset() + 17 * Address{Emulator::kTagEntrySize});
}

// "@" in `pattern` as the running test's own name.
std::string own(std::string pattern) {
  pattern.replace(pattern.find('@'), 1, private_name());
  return pattern;
}

class AttachByName : public ::testing::TestWithParam<NameRow> {};

TEST_P(AttachByName, FindsTheEmulatorOnlyUnderItsExactFileName) {
  const NameRow& row = GetParam();
  StandinOptions opts = options();
  opts.program_name = own(row.program);
  Standin standin(opts);
  Config config = build_config(standin.ini_text());
  config.process_config["name"] = own(row.configured);
  Emulator emu(config.process_config, config.supported_config);

  ASSERT_EQ(emu.process_is_running(), row.found != nullptr);
  if (row.found) {
    EXPECT_EQ(emu.proc->name, own(row.found));
    EXPECT_EQ(emu.proc->pid, standin.pid());
    EXPECT_EQ(emu.exe, standin.module_base());
    EXPECT_TRUE(emu.rom_is_valid());
  } else {
    EXPECT_FALSE(emu.proc.has_value());
  }
}

INSTANTIATE_TEST_SUITE_P(ThisSystem, AttachByName, ::testing::ValuesIn(name_rows()));

TEST(EmulatorProcess, ShortCheckWordKeepsLeadingZerosAndUnlistedRomIsUnsupported) {
  Standin standin(options(0xABCDEF));
  Config config = build_config(standin.ini_text());
  config.supported_config.clear();
  Emulator emu(config.process_config, config.supported_config);

  EXPECT_FALSE(emu.rom_is_valid());
  EXPECT_EQ(emu.crc1, "00ABCDEF");
  EXPECT_EQ(emu.rom_id, "");
}

TEST(EmulatorProcess, WritesEachPortIntoItsTagEntry) {
  Standin standin(options());
  Emulator emu = emulator_for(standin);
  ASSERT_TRUE(emu.rom_is_valid());

  const char* names[] = {"Ann", "Bartholomew", "Zo\xC3\xAB", "ABCDEFGHIJKLMNOPQRSTUVWXY"};
  const char* seen[] = {"Ann", "Bartholomew", "Zo?", "ABCDEFGHIJKLMNOPQRST"};
  for (int port = 0; port < kPlayers; ++port) update_port(emu, port, names[port]);
  for (int port = 0; port < kPlayers; ++port) {
    EXPECT_TRUE(standin.wait_for_tag(player_tag(port), seen[port], seconds(3))) << "port " << port;
    std::string stored = seen[port];
    stored.resize(Emulator::kNameSize, '\0');
    EXPECT_EQ(emu.read_name(player_tag(port)), stored);
  }
}

// An image whose header tells no pointer size gives no memory base: the ROM is still
// identified, but nothing is read or written through a pointer of a guessed width.
TEST(EmulatorProcess, NoPointerSizeMeansNoMemoryBase) {
  const Standin standin(options());
  Emulator emu = emulator_for(standin);
  ASSERT_TRUE(emu.rom_is_valid());
  ASSERT_EQ(emu.pointer_size, standin.pointer_size()) << "read once, when attached";
  emu.pointer_size.reset();  // as for an image that is neither ELF nor PE

  EXPECT_TRUE(emu.rom_is_valid());
  EXPECT_TRUE(emu.get_emu_base().empty());
  EXPECT_EQ(emu.read_name(player_tag(0)), "");
  EXPECT_EQ(emu.write_name(player_tag(0), "Ann"), WriteOutcome::kMemoryBaseUnreadable);
}

TEST(EmulatorProcess, ExitIsSeenAndARestartIsAttachedAfresh) {
  auto first = std::make_unique<Standin>(options());
  Emulator emu = emulator_for(*first);
  ASSERT_TRUE(emu.rom_is_valid());
  const int first_pid = first->pid();

  first->kill_only();  // a zombie still holds its id
  EXPECT_FALSE(emu.process_is_running());
  EXPECT_FALSE(emu.rom_is_valid());
  EXPECT_EQ(emu.rom_id, "0A1B2C3D-00FF00FF") << "a poll without emulator keeps the last ROM";
  EXPECT_EQ(emu.write_name(player_tag(0), "ghost"), WriteOutcome::kNotRunning);
  EXPECT_EQ(emu.read_name(player_tag(0)), "");
  first.reset();

  Standin second(options(0x11111111));
  ASSERT_TRUE(emu.process_is_running());
  EXPECT_EQ(emu.proc->pid, second.pid());
  EXPECT_NE(emu.proc->pid, first_pid);
  EXPECT_EQ(emu.exe, second.module_base());
  EXPECT_FALSE(emu.rom_is_valid()) << "the new ROM is not listed";
  EXPECT_EQ(emu.rom_id, "");

  EXPECT_EQ(emu.write_name(player_tag(0), "nobody"), WriteOutcome::kNoSupportedRom);
  EXPECT_EQ(emu.proc->readByte(standin_tag(second, player_tag(0)), Emulator::kNameSize),
            Bytes(Emulator::kNameSize, 0));
}

// A check word of which some bytes cannot be read, and the id its readable bytes alone
// would have formed, which is listed as supported.
struct UnreadableWord {
  const char* label;
  std::size_t readable;  // bytes of the word before the end of the memory
  const char* would_be;  // the first check word its readable bytes give
};

void PrintTo(const UnreadableWord& c, std::ostream* out) { *out << c.label; }

class UnreadableCheckWord : public ::testing::TestWithParam<UnreadableWord> {};

TEST_P(UnreadableCheckWord, IdentifiesNoRomEvenWhenTheRestIsListed) {
  const UnreadableWord& c = GetParam();
  Standin standin(options());
  Config config = build_config(standin.ini_text());
  // The word's readable bytes are the last of the emulated memory; nothing is mapped after.
  const Address word = standin.memory_base() + Standin::kMemorySize - c.readable;
  ASSERT_TRUE(standin.write_memory(word, Bytes(c.readable, 0x11)));
  ASSERT_TRUE(standin.read_memory(word, 4).size() == c.readable);
  config.process_config["crc1"] =
      std::to_string(static_cast<std::int64_t>(word - standin.module_base()));
  config.supported_config[std::string(c.would_be) + "-00FF00FF"] = {{"name", "Shifted"},
                                                                    {"tags", "0x1000"}};
  Emulator emu(config.process_config, config.supported_config);

  EXPECT_FALSE(emu.rom_is_valid());
  EXPECT_EQ(emu.crc1, "????????");
  EXPECT_EQ(emu.crc2, "00FF00FF");
  EXPECT_EQ(emu.rom_id, "");
  EXPECT_EQ(read_status(emu).game_rom,
            "Not supported. \"" + std::string(Emulator::kUnreadableWord) + "-00FF00FF\"");
  EXPECT_EQ(emu.write_name(player_tag(0), "Ann"), WriteOutcome::kNoSupportedRom);
}

INSTANTIATE_TEST_SUITE_P(Words, UnreadableCheckWord,
                         ::testing::Values(UnreadableWord{"NoByte", 0, "00000000"},
                                           UnreadableWord{"TwoBytesOfFour", 2, "00001111"}),
                         [](const auto& test) { return std::string(test.param.label); });

TEST(EmulatorProcess, ACheckWordThatTurnsUnreadableStopsTheWrite) {
  Standin standin(options());
  Config config = build_config(standin.ini_text());
  Emulator emu(config.process_config, config.supported_config);
  ASSERT_TRUE(emu.rom_is_valid());
  ASSERT_TRUE(unreadable_there(standin));
  // As if the emulator had moved its data since the check.
  emu.process_config["crc2"] = std::to_string(unmapped_offset(standin));

  EXPECT_EQ(emu.write_name(player_tag(0), "Ann"), WriteOutcome::kRomChanged);
  EXPECT_EQ(emu.proc->readByte(standin_tag(standin, player_tag(0)), Emulator::kNameSize),
            Bytes(Emulator::kNameSize, 0));
}

TEST(EmulatorProcess, UnreadableMemoryBaseWritesNothing) {
  Standin standin(options());
  Config config = build_config(standin.ini_text());
  ASSERT_TRUE(unreadable_there(standin));
  config.process_config["base"] = std::to_string(unmapped_offset(standin));
  // Were the missing base taken as 0, entry 16 would land exactly on the stand-in's
  // entry 16.
  for (auto& [id, rom] : config.supported_config) {
    rom["tags"] = std::to_string(standin_tag(standin, 0));
  }
  Emulator emu(config.process_config, config.supported_config);
  ASSERT_TRUE(emu.rom_is_valid());

  EXPECT_EQ(emu.write_name(player_tag(0), "stray"), WriteOutcome::kMemoryBaseUnreadable);
  EXPECT_EQ(emu.proc->readByte(standin_tag(standin, player_tag(0)), Emulator::kNameSize),
            Bytes(Emulator::kNameSize, 0));
  EXPECT_EQ(emu.read_name(player_tag(0)), "");
}

struct BadOption {
  const char* label;
  const char* option;
  const char* value;  // nullptr: the option is removed
  FailureKind kind;
  const char* arguments;  // "": depends on where the stand-in was loaded
};

class EmulatorBadOption : public ::testing::TestWithParam<BadOption> {};

TEST_P(EmulatorBadOption, RomCheckFailsWithTheOption) {
  Standin standin(options());
  Config config = build_config(standin.ini_text());
  if (GetParam().value) {
    config.process_config[GetParam().option] = GetParam().value;
  } else {
    config.process_config.erase(GetParam().option);
  }
  Emulator emu(config.process_config, config.supported_config);
  try {
    emu.rom_is_valid();
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.kind(), GetParam().kind);
    if (*GetParam().arguments) {
      EXPECT_EQ(failure.arguments(), GetParam().arguments);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Options, EmulatorBadOption,
    ::testing::Values(
        BadOption{"MissingCrc1", "crc1", nullptr, FailureKind::kMissingOption, "('crc1',)"},
        BadOption{"MissingCrc2", "crc2", nullptr, FailureKind::kMissingOption, "('crc2',)"},
        BadOption{"LeadingZero", "crc1", "010", FailureKind::kMalformedNumber, "('crc1', '010')"},
        BadOption{"BeforeAddressZero", "crc2", "-0x7fffffffffffffff",
                  FailureKind::kAddressOutOfRange, ""}),
    [](const auto& test) { return std::string(test.param.label); });

TEST(EmulatorProcess, MissingTagsOptionFailsTheWrite) {
  Standin standin(options());
  Config config = build_config(standin.ini_text());
  for (auto& [id, rom] : config.supported_config) rom.erase("tags");
  Emulator emu(config.process_config, config.supported_config);
  ASSERT_TRUE(emu.rom_is_valid());
  EXPECT_THROW(emu.write_name(player_tag(0), "x"), Failure);
}

TEST(EmulatorProcess, NoEmulatorMeansNotRunningAndNoRomCheck) {
  Emulator emu({{"name", "no-such-emulator"}}, {});  // no crc options: never read
  EXPECT_FALSE(emu.process_is_running());
  EXPECT_FALSE(emu.rom_is_valid());
  EXPECT_FALSE(emu.proc.has_value());
  Emulator nameless({}, {});
  EXPECT_FALSE(nameless.process_is_running());
}

// The poll's ROM check trusts the liveness it was just told; with nothing adopted it
// must refuse rather than read through no process.
TEST(EmulatorProcess, RomCheckWithoutAskingLivenessNeedsAnAdoptedProcess) {
  Emulator emu({{"name", "no-such-emulator"}, {"crc1", "0x14"}, {"crc2", "0x18"}}, {});
  ASSERT_FALSE(emu.process_is_running());
  try {
    emu.identify_rom();
    FAIL() << "checked a ROM with nothing adopted";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.kind(), FailureKind::kNotAttached);
  }
  EXPECT_EQ(emu.crc1, "");
  EXPECT_EQ(emu.rom_id, "");
}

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
