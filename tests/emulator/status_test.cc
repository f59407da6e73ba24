// The status rows one poll reads from the emulator, against the stand-in emulator.
#include "emulator/status.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "config/settings.h"
#include "emulator/emulator.h"
#include "private_name.h"
#include "standin.h"

namespace corvane {
namespace {

using testing::image_name;
using testing::private_name;
using testing::Standin;
using testing::StandinOptions;

std::string found_row(const Standin& standin) {
  return "Found. \"" + image_name(private_name()) + "\" (" + std::to_string(standin.pid()) + ")";
}

struct StatusCase {
  const char* label;
  bool run_emulator;
  bool list_rom;
  // When false, the row falls back to the ROM's id, as in "SupportedWithoutName".
  bool rom_has_name;
  const char* game_rom;  // expected "Game ROM" row
};

class ReadStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(ReadStatus, FormsBothRows) {
  const StatusCase& c = GetParam();
  StandinOptions options;
  options.program_name = private_name();
  options.crc1 = 0x0A1B2C3D;
  // Declared outside the branch so the process lives until the end of the test; it stays null when
  // no emulator is to run.
  std::unique_ptr<Standin> standin;
  Config config;
  if (c.run_emulator) {
    standin = std::make_unique<Standin>(options);
    config = build_config(standin->ini_text());
  } else {
    config.process_config = {{"name", private_name()}};
  }
  if (!c.list_rom) config.supported_config.clear();
  // The subscript would insert a missing key, so a case with both list_rom and rom_has_name false
  // would list the ROM again, with an empty section.
  if (!c.rom_has_name) config.supported_config["0A1B2C3D-00FF00FF"].erase("name");
  Emulator emu(config.process_config, config.supported_config);

  const StatusRows rows = read_status(emu);

  EXPECT_EQ(rows.emulator, c.run_emulator ? found_row(*standin) : "Not Found.");
  EXPECT_EQ(rows.game_rom, c.game_rom);
  // The streamed message is evaluated only when the expectation fails, so an empty failure is not
  // dereferenced.
  EXPECT_FALSE(rows.failure.has_value()) << rows.failure->what();
}

INSTANTIATE_TEST_SUITE_P(
    Situations, ReadStatus,
    ::testing::Values(
        StatusCase{"NoEmulator", false, true, true, "Not Found."},
        StatusCase{"Supported", true, true, true, "Supported. \"Stand-in ROM\""},
        StatusCase{"SupportedWithoutName", true, true, false, "Supported. \"0A1B2C3D-00FF00FF\""},
        StatusCase{"Unsupported", true, false, true, "Not supported. \"0A1B2C3D-00FF00FF\""}),
    [](const auto& test) { return std::string(test.param.label); });

struct HostileRomName {
  const char* label;
  std::string name;  // the ROM's display name in corvane.ini
  std::string row;   // the "Game ROM" row
};

// GoogleTest finds this overload by argument-dependent lookup and prints the label instead of the
// raw parameter.
void PrintTo(const HostileRomName& c, std::ostream* out) { *out << c.label; }

class ReadStatusHostile : public ::testing::TestWithParam<HostileRomName> {};

// A display name is shown as the text it is: it forges no second row and turns nothing
// around.
TEST_P(ReadStatusHostile, ShowsTheRomNameEscaped) {
  StandinOptions options;
  options.program_name = private_name();
  options.crc1 = 0x0A1B2C3D;
  const Standin standin(options);
  Config config = build_config(standin.ini_text());
  // Set in the built map rather than in the ini text, so a name with a line break reaches the
  // Emulator whole.
  config.supported_config["0A1B2C3D-00FF00FF"]["name"] = GetParam().name;
  Emulator emu(config.process_config, config.supported_config);

  const StatusRows rows = read_status(emu);
  EXPECT_EQ(rows.game_rom, GetParam().row);
  EXPECT_EQ(rows.emulator, found_row(standin));
}

INSTANTIATE_TEST_SUITE_P(
    Names, ReadStatusHostile,
    ::testing::Values(HostileRomName{"LineBreak", "Game\nEmulator: Not Found.",
                                     "Supported. \"Game\\x0aEmulator: Not Found.\""},
                      HostileRomName{"Quotes", "A\" (1)", "Supported. \"A\\\" (1)\""},
                      HostileRomName{"RightToLeftOverride",
                                     "\xE2\x80\xAE"
                                     "detroppus toN",
                                     "Supported. \"\\u202edetroppus toN\""},
                      HostileRomName{"Markup", "<b>Big</b>", "Supported. \"<b>Big</b>\""}),
    [](const auto& test) { return std::string(test.param.label); });

TEST(ReadStatusFailure, MissingCheckWordFailsOnceAnEmulatorRunsAndKeepsTheEmulatorRow) {
  Emulator emu({{"name", private_name()}, {"crc2", "0"}}, {});

  const StatusRows idle = read_status(emu);
  EXPECT_FALSE(idle.failure.has_value()) << "no emulator: the check words are not needed yet";
  EXPECT_EQ(idle.game_rom, "Not Found.");

  StandinOptions options;
  options.program_name = private_name();
  const Standin standin(options);
  const StatusRows rows = read_status(emu);
  // Asserted, since the next lines dereference the failure.
  ASSERT_TRUE(rows.failure.has_value());
  EXPECT_EQ(rows.failure->kind(), FailureKind::kMissingOption);
  EXPECT_EQ(rows.failure->arguments(), "('crc1',)");
  EXPECT_EQ(rows.emulator, found_row(standin)) << "formed before the check failed";
  EXPECT_EQ(rows.game_rom, "") << "not reached";
}

}  // namespace
}  // namespace corvane
