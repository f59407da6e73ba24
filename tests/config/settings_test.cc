// The three settings tables, numbers read from them, and reading corvane.ini from disk.
#include "config/settings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/failure.h"
#include "temp_dir.h"

namespace corvane {
namespace {

using testing::TempDir;

// Turns ini text into a Config of three string tables (app, process and supported ROMs) and checks
// the tables, then the numbers read out of one on demand, then the same results from a file on
// disk. Text goes through build_config, files through load_config, and a fault is matched by its
// kind and by the text of its arguments. kProcess is a small [process] section that cases add to
// their own text, because a configuration without that section ends in kMissingSection before
// anything else can be checked.
const std::string kProcess = "[process]\nname = emu.exe\nbase = 0x10\n";

TEST(BuildConfigTest, FillsTheThreeTables) {
  const Config config = build_config(
      "[app]\ntheme = dark\n"
      "[process]\nName = emu.exe\nBase = 0x10\ncrc1 = 0x20\n"
      "[0a1b2c3d-00ff00ff]\nname = My Game\ntags = 0x8F000\n");
  // Values keep their text, while option names are lowered (Name becomes name) and the ROM
  // section's name is raised (0a1b2c3d becomes 0A1B2C3D).
  EXPECT_EQ(config.app_config, (Settings{{"theme", "dark"}}));
  EXPECT_EQ(config.process_config,
            (Settings{{"name", "emu.exe"}, {"base", "0x10"}, {"crc1", "0x20"}}));
  EXPECT_EQ(config.supported_config,
            (SupportedRoms{{"0A1B2C3D-00FF00FF", {{"name", "My Game"}, {"tags", "0x8F000"}}}}));
}

TEST(BuildConfigTest, AppTableIsEmptyWithoutAppSection) {
  // [app] may be left out and gives an empty table; a missing [process] is a failure instead, as
  // the fault cases below show.
  EXPECT_TRUE(build_config(kProcess).app_config.empty());
}

TEST(BuildConfigTest, NumbersAreNotCheckedAtStartUp) {
  // 010 is a number option_number refuses, yet it is stored here as plain text: a malformed number
  // comes to light when the option is read, not when the tables are built.
  const Config config = build_config("[process]\nbase = 010\n");
  EXPECT_EQ(config.process_config.at("base"), "010");
}

TEST(BuildConfigTest, DefaultTagsReachRomSectionsWithoutTheirOwn) {
  const Config config = build_config(kProcess +
                                     "[DEFAULT]\ntags = 0x1000\n"
                                     "[00000000-00000001]\nname = A\n"
                                     "[00000000-00000002]\nname = B\ntags = 0x2000\n");
  // Options of [DEFAULT] are merged into the other sections, and a section's own value wins: the
  // first ROM gets 0x1000, the second keeps 0x2000. [process] receives tags too, although it
  // stands before [DEFAULT], so a table can hold options its section never wrote.
  EXPECT_EQ(config.supported_config.at("00000000-00000001").at("tags"), "0x1000");
  EXPECT_EQ(config.supported_config.at("00000000-00000002").at("tags"), "0x2000");
  EXPECT_EQ(config.process_config.at("tags"), "0x1000");
}

TEST(BuildConfigTest, RomSectionsAreKeyedInUpperCaseLaterOneWinning) {
  const Config config = build_config(kProcess +
                                     "[abcdef01-0000ffff]\nname = first\n"
                                     "[ABCDEF01-0000FFFF-1]\nname = longer\n"
                                     "[ABCDEF0-0000FFFF]\nname = shorter\n"
                                     "[ABCDEF01-0000fFFF]\nname = second\n"
                                     "[12345678-9abcdefa]\nname = other\n");
  // The first and fourth sections differ only in case, so both land on ABCDEF01-0000FFFF and
  // "second" replaces "first". The name with a -1 suffix and the one with seven digits are no ROM
  // sections; comparing the whole table shows that they left no entry.
  EXPECT_EQ(config.supported_config, (SupportedRoms{{"ABCDEF01-0000FFFF", {{"name", "second"}}},
                                                    {"12345678-9ABCDEFA", {{"name", "other"}}}}));
}

TEST(BuildConfigTest, IgnoredSectionsAreNeverEvaluated) {
  // Both the stray percent sign and the unknown reference would be failures in a section that is
  // used, so this passes only if values of other sections are left unexpanded.
  const Config config = build_config(kProcess + "[notes]\ntext = 100% %(missing)s\n");
  EXPECT_TRUE(config.supported_config.empty());
}

TEST(BuildConfigTest, DoublePercentInRomNameIsOnePercent) {
  const Config config = build_config(kProcess + "[00000000-00000001]\nname = 100%%\n");
  EXPECT_EQ(config.supported_config.at("00000000-00000001").at("name"), "100%");
}

// The expected arguments are written like a Python tuple, so a single one keeps its trailing
// comma: ('process',).
struct ConfigFaultCase {
  const char* name;
  std::string text;
  FailureKind kind;
  std::string arguments;
};

class BuildConfigFaultTest : public ::testing::TestWithParam<ConfigFaultCase> {};

TEST_P(BuildConfigFaultTest, StopsStartUp) {
  try {
    build_config(GetParam().text);
    // FAIL() returns from the test body, so text that builds without a failure is reported here
    // instead of passing unnoticed.
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.kind(), GetParam().kind);
    EXPECT_EQ(failure.arguments(), GetParam().arguments);
  }
}

// [Process] does not count as [process]: section names are matched by case here, unlike option
// names. A value that refers to its own option, as base does, is reported as a cycle and not as a
// missing reference. The case names become part of the test names, so they must be unique and made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Tables, BuildConfigFaultTest,
    ::testing::Values(
        ConfigFaultCase{"EmptyFile", "", FailureKind::kMissingSection, "('process',)"},
        ConfigFaultCase{"OnlyCapitalisedProcess", "[Process]\nname = emu.exe\n",
                        FailureKind::kMissingSection, "('process',)"},
        ConfigFaultCase{"PercentInRomName", kProcess + "[00000000-00000001]\nname = 100%\n",
                        FailureKind::kBadPercent, "('00000000-00000001', 'name', '100%')"},
        ConfigFaultCase{"BadReferenceInApp", "[app]\nx = %(y)s\n" + kProcess,
                        FailureKind::kMissingReference, "('app', 'x', 'y')"},
        ConfigFaultCase{"BadReferenceInProcess", "[process]\nbase = %(base)s\n",
                        FailureKind::kReferenceCycle, "('process', 'base')"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(RomSectionTest, MatchesEightHexDigitsHyphenEightHexDigits) {
  EXPECT_TRUE(is_rom_section("0a1B2c3D-00FF00ff"));
  // Apart from the empty one, each name breaks a single rule: no hyphen, seven digits, nine
  // digits, a G, a leading space, an underscore for the hyphen. The last has the right length of
  // 17 but a second hyphen where a digit belongs.
  for (const char* name :
       {"", "0A1B2C3D00FF00FF", "0A1B2C3D-00FF00F", "0A1B2C3D-00FF00FFF", "0A1B2C3G-00FF00FF",
        " 0A1B2C3D-00FF00FF", "0A1B2C3D_00FF00FF", "0A1B2C3D-00FF-0FF"}) {
    EXPECT_FALSE(is_rom_section(name)) << name;
  }
}

// Rows that expect a failure leave value at 0, which is then not compared.
struct NumberCase {
  const char* name;
  std::string key;
  std::int64_t value;               // when there is no kind
  std::optional<FailureKind> kind;  // of the failure, when it fails
  std::string arguments;
};

class OptionNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(OptionNumberTest, ParsesOrNamesTheOption) {
  // All rows read from this one table; it has no tags option, which is what the Missing row relies
  // on.
  const Settings table{{"base", "0x1A_2B30"}, {"crc1", "010"}, {"crc2", "0x10 ; pointer"}};
  const NumberCase& c = GetParam();
  // Rows that should parse return here, so below this point kind holds a value and may be
  // dereferenced.
  if (!c.kind) {
    EXPECT_EQ(option_number(table, c.key), c.value);
    return;
  }
  try {
    option_number(table, c.key);
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.kind(), *c.kind);
    EXPECT_EQ(failure.arguments(), c.arguments);
  }
}

// The underscore in 0x1A_2B30 only groups digits, giving 0x1A2B30. 010 is refused rather than
// taken as 8 or 10, and "; pointer" counts as part of the value, not as a comment. A malformed
// number reports option and value, a missing option just its name.
INSTANTIATE_TEST_SUITE_P(
    Tables, OptionNumberTest,
    ::testing::Values(NumberCase{"Parsed", "base", 0x1A2B30, std::nullopt, ""},
                      NumberCase{"LeadingZero", "crc1", 0, FailureKind::kMalformedNumber,
                                 "('crc1', '010')"},
                      NumberCase{"TrailingText", "crc2", 0, FailureKind::kMalformedNumber,
                                 "('crc2', '0x10 ; pointer')"},
                      NumberCase{"Missing", "tags", 0, FailureKind::kMissingOption, "('tags',)"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(LoadConfigTest, ReadsAFile) {
  const TempDir dir;
  const auto file = dir.write("corvane.ini",
                              "[process]\r\nname = emu.exe\r\n"
                              "[00000000-0000000a]\r\nname = X\r\n");
  const Config config = load_config(file);
  // A carriage return left over from the CRLF line ends would make this "emu.exe\r" and fail the
  // comparison.
  EXPECT_EQ(config.process_config, (Settings{{"name", "emu.exe"}}));
  EXPECT_EQ(config.supported_config.count("00000000-0000000A"), 1u);
}

// As Notepad saves it: UTF-8 with a byte-order mark, which must not hide the first section.
TEST(LoadConfigTest, ReadsUtf8WithByteOrderMark) {
  const TempDir dir;
  const auto file = dir.write("corvane.ini",
                              "\xEF\xBB\xBF[process]\r\nname = emu.exe\r\n"
                              "[00000000-0000000a]\r\nname = Pok\xC3\xA9mon\r\n");
  const Config config = load_config(file);
  EXPECT_EQ(config.process_config, (Settings{{"name", "emu.exe"}}));
  // The accented letter must come through as the same two bytes, C3 A9.
  EXPECT_EQ(config.supported_config,
            (SupportedRoms{{"00000000-0000000A", {{"name", "Pok\xC3\xA9mon"}}}}));
}

TEST(LoadConfigTest, MissingFileOrDirectoryReadsAsEmpty) {
  const TempDir dir;
  // The second path is the directory itself. Neither path yields text, so both end like the empty
  // file above, with the missing section and not with an error about reading.
  for (const auto& path : {dir.path() / "corvane.ini", dir.path()}) {
    try {
      load_config(path);
      FAIL() << "no failure for " << path;
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.kind(), FailureKind::kMissingSection) << path;
      EXPECT_EQ(failure.arguments(), "('process',)") << path;
    }
  }
}

}  // namespace
}  // namespace corvane
