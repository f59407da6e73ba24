// One table of emulators, each as the stand-in plays it on this host: native 64-bit and
// 32-bit, Windows programs of both widths (under Wine on Linux), each with its data in its
// executable or in a library it loads. Corvane must read the memory pointer at the
// emulator's own width, count the offsets from the right module, and write the name.
// Kinds this host cannot run are skipped and say why.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "emulator/emulator.h"
#include "emulator/outcome_text.h"
#include "standin_emulator.h"
#include "standin_kinds.h"

namespace corvane::emulator_test {
namespace {

using testing::standin_kinds;
using testing::standin_options;
using testing::StandinKind;

class EmulatorKinds : public ::testing::TestWithParam<StandinKind> {
 protected:
  void SetUp() override {
    if (const std::string why = testing::unavailable(GetParam()); !why.empty()) {
      GTEST_SKIP() << why;
    }
  }
};

// The corvane.ini `standin` printed, with `line` added to its [process] section.
std::string with_process_line(const Standin& standin, const std::string& line) {
  std::string ini = standin.ini_text();
  ini.insert(ini.find('\n') + 1, line + "\n");
  return ini;
}

TEST_P(EmulatorKinds, ReadsThePointerAtItsWidthAndWritesTheName) {
  const StandinKind& kind = GetParam();
  Standin standin(standin_options(kind, private_name()));
  Emulator emu = emulator_for(standin);

  ASSERT_TRUE(emu.rom_is_valid()) << standin.ini_text();
  EXPECT_EQ(emu.pointer_size, kind.pointer_size);
  EXPECT_EQ(emu.module_base, standin.module_base());
  EXPECT_EQ(emu.module_base != emu.exe, kind.data_in_library);
  EXPECT_EQ(Emulator::little_endian(emu.get_emu_base()), standin.memory_base());
  EXPECT_EQ(emu.write_name(player_tag(1), "Ann"), WriteOutcome::kWritten);
  EXPECT_TRUE(standin.wait_for_tag(player_tag(1), "Ann", std::chrono::seconds(10)));
}

TEST_P(EmulatorKinds, AModuleThatIsNotLoadedIdentifiesNoRom) {
  const StandinKind& kind = GetParam();
  Standin standin(standin_options(kind, private_name()));
  // The library the stand-in did load is named once; the one it did not, never.
  std::string ini = standin.ini_text();
  if (kind.data_in_library) ini.replace(ini.find("module = "), 9, "module = not-");
  if (!kind.data_in_library) ini = with_process_line(standin, "module = quorrix-absent.dll");
  Emulator emu = emulator_for(build_config(ini));

  ASSERT_TRUE(emu.process_is_running()) << "the emulator itself is found";
  EXPECT_FALSE(emu.rom_is_valid());
  EXPECT_EQ(emu.crc1, Emulator::kUnreadableWord);
  EXPECT_EQ(emu.crc2, Emulator::kUnreadableWord);
  EXPECT_FALSE(emu.module_base.has_value());
  EXPECT_TRUE(emu.get_emu_base().empty());
  EXPECT_EQ(emu.write_name(player_tag(0), "Ann"), WriteOutcome::kNoSupportedRom);
}

// The same offset gives the same answer wherever the emulator is the same, in a 32-bit or
// a 64-bit Corvane alike: a tag table beyond what the emulator can reach is refused
// before any byte, with the sum it came from.
TEST_P(EmulatorKinds, ATagTableBeyondItsReachIsRefused) {
  const StandinKind& kind = GetParam();
  Standin standin(standin_options(kind, private_name()));
  Config config = build_config(standin.ini_text());
  config.supported_config.begin()->second["tags"] =
      kind.pointer_size == 4 ? "0xFFFFFFFF" : "0x7FFFFFFFFFFFFFFF";
  Emulator emu = emulator_for(config);
  ASSERT_TRUE(emu.rom_is_valid());

  try {
    emu.write_name(player_tag(0), "Ann");
    ADD_FAILURE() << "written";
  } catch (const Failure& failure) {
    const auto* out_of_reach = failure.detail<TagOutOfReach>();
    ASSERT_NE(out_of_reach, nullptr) << failure.what();
    EXPECT_EQ(out_of_reach->pointer_size, kind.pointer_size);
    EXPECT_EQ(out_of_reach->memory_base, standin.memory_base());
  }
  EXPECT_TRUE(standin.wait_for_tag(player_tag(0), "", std::chrono::seconds(1)));
}

// The 32-bit Corvane can neither list a 64-bit emulator's modules nor reach its memory:
// it attaches nothing and a press says why, and which Corvane to take.
using WiderEmulator = EmulatorKinds;

TEST_P(WiderEmulator, CannotBeReadAndAPressSaysWhy) {
  Standin standin(standin_options(GetParam(), private_name()));
  Emulator emu = emulator_for(standin);

  EXPECT_FALSE(emu.process_is_running());
  EXPECT_EQ(emu.write_name(player_tag(0), "Ann"), WriteOutcome::kNotRunning);
  EXPECT_EQ(describe_not_running(emu),
            "not written: \"" + image_name(private_name()) + "\" (" +
                std::to_string(standin.pid()) +
                ") is a 64-bit program; the 32-bit Corvane cannot read it: use the 64-bit "
                "Corvane (Corvane-" CORVANE_VERSION "-win64.zip).");
}

// The kinds of this build, within reach of this Corvane or not.
std::vector<StandinKind> kinds_where(bool wider) {
  std::vector<StandinKind> kinds;
  for (const StandinKind& kind : standin_kinds()) {
    if (kind.wider_than_corvane == wider) kinds.push_back(kind);
  }
  return kinds;
}

const auto kLabel = [](const auto& test) { return test.param.label; };
INSTANTIATE_TEST_SUITE_P(Kinds, EmulatorKinds, ::testing::ValuesIn(kinds_where(false)), kLabel);
// Only the 32-bit Windows build has a wider emulator beside it.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(WiderEmulator);
INSTANTIATE_TEST_SUITE_P(Kinds, WiderEmulator, ::testing::ValuesIn(kinds_where(true)), kLabel);

}  // namespace
}  // namespace corvane::emulator_test
