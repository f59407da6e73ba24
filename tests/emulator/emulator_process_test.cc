// The Emulator against a real stand-in emulator process.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "config/settings.h"
#include "driver.h"
#include "emulator/emulator.h"
#include "emulator/status.h"
#include "standin_emulator.h"

namespace corvane {
namespace {

using namespace emulator_test;

using std::chrono::seconds;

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

}  // namespace
}  // namespace corvane
