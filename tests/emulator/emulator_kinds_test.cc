// One table of emulators, each as the stand-in plays it on this host: native 64-bit and
// 32-bit, Windows programs of both widths (under Wine on Linux), each with its data in its
// executable or in a library it loads. Corvane must read the memory pointer at the
// emulator's own width, count the offsets from the right module, and write the name.
// Kinds this host cannot run are skipped and say why.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "emulator.h"
#include "outcome_text.h"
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
  if (kind.wider_than_corvane) GTEST_SKIP() << "beyond this Corvane: see ItCannotRead";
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
  if (kind.wider_than_corvane) GTEST_SKIP() << "beyond this Corvane: see ItCannotRead";
  Standin standin(standin_options(kind, private_name()));
  // The library the stand-in did load is named once; the one it did not, never.
  std::string ini = standin.ini_text();
  if (kind.data_in_library) ini.replace(ini.find("module = "), 9, "module = not-");
  if (!kind.data_in_library) ini = with_process_line(standin, "module = quorrix-absent.dll");
  Emulator emu = emulator_for(build_config(ini));

  ASSERT_TRUE(emu.process_is_running()) << "the emulator itself is found";
  EXPECT_FALSE(emu.rom_is_valid());
  EXPECT_EQ(emu.crc1 + "-" + emu.crc2, "????????-????????");
  EXPECT_FALSE(emu.module_base.has_value());
  EXPECT_TRUE(emu.get_emu_base().empty());
  EXPECT_EQ(emu.write_name(player_tag(0), "Ann"), WriteOutcome::kNoSupportedRom);
}

// The 32-bit Corvane can neither list a 64-bit emulator's modules nor reach its memory:
// it attaches nothing and a press says why, and which Corvane to take.
TEST_P(EmulatorKinds, ItCannotReadSaysWhy) {
  const StandinKind& kind = GetParam();
  if (!kind.wider_than_corvane) GTEST_SKIP() << "within reach of this Corvane";
  Standin standin(standin_options(kind, private_name()));
  Emulator emu = emulator_for(standin);

  EXPECT_FALSE(emu.process_is_running());
  EXPECT_EQ(emu.write_name(player_tag(0), "Ann"), WriteOutcome::kNotRunning);
  EXPECT_EQ(describe_not_running(emu),
            "not written: \"" + image_name(private_name()) + "\" (" +
                std::to_string(standin.pid()) +
                ") is a 64-bit program; the 32-bit Corvane cannot read it: use the 64-bit "
                "Corvane (Corvane-" CORVANE_VERSION "-win64.zip).");
}

INSTANTIATE_TEST_SUITE_P(Kinds, EmulatorKinds, ::testing::ValuesIn(standin_kinds()),
                         [](const auto& test) { return test.param.label; });

}  // namespace
}  // namespace corvane::emulator_test
