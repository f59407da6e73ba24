// The problems of corvane.ini that start-up defers, each on a line of its own.
#include "config/config_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

// Takes the text of a corvane.ini through build_config, check_config and problem_line, and
// compares the resulting lines with those expected. No file is read. Most rows add to this
// complete [process] section, so that the lines they expect come from the added part alone; the
// others write their own section to leave out or spoil an option.
const std::string kProcess = "[process]\nname = emu.exe\nbase = 0x10\ncrc1 = 0x20\ncrc2 = 0x24\n";

// An empty `lines` means that the text has no problem. `name` ends up in the test's name, so it
// must be unique and hold only letters and digits.
struct CheckCase {
  const char* name;
  std::string text;
  std::vector<std::string> lines;
};

class CheckConfigTest : public ::testing::TestWithParam<CheckCase> {};

// The lists are compared whole, so a surplus line or another order fails as well as a missing one.
TEST_P(CheckConfigTest, ListsEachProblemOnALine) {
  std::vector<std::string> lines;
  for (const ConfigProblem& problem : check_config(build_config(GetParam().text))) {
    lines.push_back(problem_line(problem));
  }
  EXPECT_EQ(lines, GetParam().lines);
}

// Numbers may have a sign, a 0b, 0o or 0x prefix and "_" between digits, as in -0b1_0; 010, 0x,
// 0x1_ and 0x8000000000000000, one past the largest signed 64-bit value, are refused. The hint
// about comments needs white space before the ";" or "#", so 0x24;x goes without it. Section ids
// are reported in upper case, and tabs, line breaks and backslashes in a value are escaped to keep
// each problem on one line.
INSTANTIATE_TEST_SUITE_P(
    Files, CheckConfigTest,
    ::testing::Values(
        CheckCase{"Usable", kProcess + "[0a1b2c3d-00ff00ff]\nname = G\ntags = -0b1_0\n", {}},
        CheckCase{"TagsFromDefault",
                  "[DEFAULT]\ntags = 0o17\n" + kProcess + "[0A1B2C3D-00FF00FF]\nname = G\n",
                  {}},
        CheckCase{"NoRomSectionNeedsNoTags", kProcess, {}},
        CheckCase{
            "EachProcessOptionMissing",
            "[process]\nbase = 1\n",
            {"[process] name: missing", "[process] crc1: missing", "[process] crc2: missing"}},
        CheckCase{"RomWithoutTags",
                  kProcess + "[0A1B2C3D-00FF00FF]\nname = G\n[0A1B2C3D-00FF00FE]\ntags = 1\n",
                  {"[0A1B2C3D-00FF00FF] tags: missing"}},
        CheckCase{"OffsetsThatAreNoNumbers",
                  "[process]\nname = emu\nbase = 010\ncrc1 = 0x\ncrc2 = 0x1_\n"
                  "[0a1b2c3d-00ff00ff]\ntags = 0x8000000000000000\n",
                  {"[process] base: '010' is not a number", "[process] crc1: '0x' is not a number",
                   "[process] crc2: '0x1_' is not a number",
                   "[0A1B2C3D-00FF00FF] tags: '0x8000000000000000' is not a number"}},
        CheckCase{"CommentAfterAValue",
                  "[process]\nname = emu\nbase = 0x71b8 ; pointer\ncrc1 = 0x20\t# word\n"
                  "crc2 = 0x24;x\n",
                  {"[process] base: '0x71b8 ; pointer' is not a number; a comment after a value "
                   "belongs to the value",
                   "[process] crc1: '0x20\\t# word' is not a number; a comment after a value "
                   "belongs to the value",
                   "[process] crc2: '0x24;x' is not a number"}},
        CheckCase{"ModuleByItsFileName", kProcess + "module = libretro core.so\n", {}},
        CheckCase{"ModuleAsAPathOrEmpty",
                  "[DEFAULT]\nmodule = \n[process]\nname = emu\nmodule = C:\\emu\\core.dll\n"
                  "base = 0\ncrc1 = 0\ncrc2 = 0\n[app]\n",
                  {"[process] module: 'C:\\\\emu\\\\core.dll' is not a file name: give the "
                   "library's file name alone, as the process list shows it"}},
        CheckCase{"ModuleEmpty",
                  kProcess + "module =\n",
                  {"[process] module: '' is not a file name: give the library's file name alone, "
                   "as the process list shows it"}},
        CheckCase{"ValueOnSeveralLinesStaysOnOne",
                  "[process]\nname = emu\nbase = 0x10\n  0x20\ncrc1 = 0\ncrc2 = 0\n",
                  {"[process] base: '0x10\\n0x20' is not a number"}}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace corvane
