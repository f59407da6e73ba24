// corvane-cli find against the stand-in, run in-process: the tags offset of its game from
// the names in its tag table.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli_run.h"
#include "find_command.h"

namespace corvane {
namespace {

using namespace cli_test;

// The names of the stand-in's players as --name options.
std::vector<std::string> name_args(const std::vector<std::string>& names) {
  // Each name becomes its own pair of arguments, so {"Ann", "Bob"} gives --name Ann --name Bob.
  // The order counts: the first name is player 1's.
  std::vector<std::string> args;
  for (const std::string& name : names) {
    args.push_back("--name");
    args.push_back(name);
  }
  return args;
}

// Builds the command line as find --config FILE, then the options, then the names. An option that
// takes a value must bring it as the next element, as in {"--span", "4K"}, or the first name would
// stand in its place.
std::vector<std::string> find_args(const std::string& config, const std::vector<std::string>& names,
                                   const std::vector<std::string>& options = {}) {
  std::vector<std::string> args = {"find", "--config", config};
  args.insert(args.end(), options.begin(), options.end());
  args.insert(args.end(), names.begin(), names.end());
  return args;
}

// The text find prints for pasting into corvane.ini, with "name" left empty. It ends with one
// newline, so a caller that adds another also checks for the blank line after it.
std::string section(const std::string& rom_id, const std::string& tags) {
  return "[" + rom_id + "]\nname = \ntags = " + tags + "\n";
}

struct FindCase {
  const char* label;
  std::uint64_t tags;                 // where the stand-in's table lies
  std::vector<std::string> players;   // what it holds
  std::vector<std::string> standin;   // more stand-in options
  std::vector<std::string> searched;  // the names given to find
  std::vector<std::string> find_options;
  int status;
  // Looked for anywhere in the standard output, so a case pins only this text and not what
  // surrounds it.
  const char* printed;  // a line of the output
};

// GoogleTest calls this to show the parameter; without it a failure would print the struct's raw
// bytes.
void PrintTo(const FindCase& c, std::ostream* out) { *out << c.label; }

class CliFind : public ::testing::TestWithParam<FindCase> {};

TEST_P(CliFind, FindsTheTableFromTheNames) {
  const FindCase& c = GetParam();
  StandinOptions options{.tags = c.tags};
  options.extra_args = name_args(c.players);
  // The extra options go after the names, so a case can change the memory's layout, as --hole
  // does, and keep its players.
  options.extra_args.insert(options.extra_args.end(), c.standin.begin(), c.standin.end());
  const StandinWithConfig s(options);

  const Result r = run_cli(find_args(s.config(), c.searched, c.find_options));
  EXPECT_EQ(r.status, c.status) << r.out << r.err;
  EXPECT_NE(r.out.find(c.printed), std::string::npos) << r.out;
  // Finding nothing is a result and not an error: even the kNoHit cases report on standard output
  // and leave this one empty.
  EXPECT_EQ(r.err, "");
}

// Player 1's name lies 16 * 60 = 960 bytes into the table. In NameAcrossAPage the table starts at
// 0x2000 - 962 = 0x1C3E, so the name starts at 0x1FFE, two bytes before the page ends. In
// PastAnUnreadablePage the span of 64 KiB loses the one page of 4 KiB around 0x1800, which leaves
// the 60 KiB reported as searched.
INSTANTIATE_TEST_SUITE_P(
    Tables, CliFind,
    ::testing::Values(
        FindCase{"OneName", 0x1000, {"Ann"}, {}, {"Ann"}, {}, 0, "  tags = 0x1000\n"},
        FindCase{"TwoNames",
                 0x1000,
                 {"Ann", "Bob"},
                 {},
                 {"Ann", "Bob"},
                 {},
                 0,
                 "One tag table holds \"Ann\", \"Bob\", player 1's entry at:\n"},
        FindCase{"FourNames",
                 0x2468,
                 {"Ann", "Bob", "Cy", "Dee"},
                 {},
                 {"Ann", "Bob", "Cy", "Dee"},
                 {},
                 0,
                 "  tags = 0x2468\n"},
        // Player 1's name crosses from one page of the emulated memory into the next.
        FindCase{"NameAcrossAPage",
                 0x2000 - 2 - 16 * 60,
                 {"Annabel"},
                 {},
                 {"Annabel"},
                 {},
                 0,
                 "  tags = 0x1C3E\n"},
        // A page the emulator cannot read lies between the memory base and the table: the
        // emulated memory is three mappings, and the search goes on past the middle one.
        FindCase{"PastAnUnreadablePage",
                 0x2000,
                 {"Ann", "Bob"},
                 {"--hole", "0x1800"},
                 {"Ann", "Bob"},
                 {"--span", "64K"},
                 0,
                 "Searched 60.0 KiB in 2 mappings; 4.0 KiB could not be read (1 mapping the "
                 "emulator may not read).\n"},
        FindCase{"NoHit",
                 0x1000,
                 {"Ann"},
                 {},
                 {"Anne"},
                 {},
                 cli::kNoHit,
                 "No tag table holds \"Anne\" within 256.0 MiB of the memory base.\n"},
        FindCase{"SecondNameWrong",
                 0x1000,
                 {"Ann", "Bob"},
                 {},
                 {"Ann", "Rob"},
                 {},
                 cli::kNoHit,
                 "Try: "}),
    [](const auto& test) { return std::string(test.param.label); });

TEST(CliFind, PrintsASectionToPasteForTheLoadedRom) {
  const StandinWithConfig s(StandinOptions{.extra_args = name_args({"Ann"})});
  const Result r = run_cli(find_args(s.config(), {"Ann"}));
  ASSERT_EQ(r.status, 0) << r.err;
  // The newlines on both sides require a blank line before and after the section, so it can be
  // copied as a block.
  EXPECT_NE(r.out.find("\n\n" + section(s.standin.rom_id(), "0x1000") + "\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(s.standin.rom_id() + " is listed already; its tags = 0x1000 agrees.\n"),
            std::string::npos)
      << r.out;
}

TEST(CliFind, SaysWhenTheListedTagsDisagree) {
  const StandinWithConfig s(StandinOptions{.tags = 0x2000, .extra_args = name_args({"Ann"})});
  std::string ini = s.standin.ini_text();
  // 13 is the length of "tags = 0x2000". The table itself stays at 0x2000 and only the file is
  // changed, so what find sees and what the file lists differ.
  ini.replace(ini.find("tags = 0x2000"), 13, "tags = 0x1000");
  TempDir dir;
  const Result r = run_cli(find_args(dir.write_config(ini).string(), {"Ann"}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(section(s.standin.rom_id(), "0x2000")), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("its tags = 0x1000 does not agree: replace it with 0x2000.\n"),
            std::string::npos)
      << r.out;
}

// Two tables with the same names: both listed, a second name suggested, no section.
TEST(CliFind, ListsSeveralPlacesAndAsksForAnotherName) {
  const StandinWithConfig s(StandinOptions{.extra_args = name_args({"Ann"})});
  // Where player 1's name lies in the real table: the table's offset plus 16 entries of 60 bytes.
  const std::uint64_t first = s.standin.memory_base() + 0x1000 + 16 * 60;
  const std::uint64_t second = s.standin.memory_base() + 0x3000;
  // Copying the 20 bytes at the name is enough to make a second hit. Find counts back 960 bytes
  // from it, so the table it reports starts at 0x3000 - 0x3C0 = 0x2C40, though no whole table was
  // written there.
  ASSERT_TRUE(s.standin.write_memory(second, s.standin.read_memory(first, 20)));

  const Result r = run_cli(find_args(s.config(), {"Ann"}));
  EXPECT_EQ(r.status, cli::kSeveralHits);
  EXPECT_NE(r.out.find("  tags = 0x1000\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  tags = 0x2C40\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("2 places fit. Name the next player too"), std::string::npos) << r.out;
  // An empty "name" line appears only in a section to paste, so its absence shows that none was
  // offered.
  EXPECT_EQ(r.out.find("name = \n"), std::string::npos) << "no section for several places";
}

// The table lies 4 KiB + 960 bytes past the memory base: a span of 4 KiB stops short.
TEST(CliFind, SearchesNoFurtherThanTheSpan) {
  const StandinWithConfig s(StandinOptions{.extra_args = name_args({"Ann"})});
  const Result r = run_cli(find_args(s.config(), {"Ann"}, {"--span", "4K"}));
  EXPECT_EQ(r.status, cli::kNoHit);
  // The name starts at 0x1000 + 0x3C0 = 5056 bytes, past the 4096 searched. The amount is checked
  // too, so that a search that read nothing would not pass as one that stopped at the span.
  EXPECT_NE(r.out.find("Searched 4.0 KiB in 1 mapping.\n"), std::string::npos) << r.out;
}

// A [process] being made, without the check words: find still searches and gives the
// tags, leaving the section's header to the ROM identifier that they will give.
TEST(CliFind, WithoutTheCheckWordsGivesTheTagsAlone) {
  const StandinWithConfig s(StandinOptions{.tags = 0x2000, .extra_args = name_args({"Ann"})});
  TempDir dir;
  const std::string config =
      dir.write_config(without_option(without_option(s.standin.ini_text(), "crc1"), "crc2"))
          .string();

  const Result r = run_cli(find_args(config, {"Ann"}));
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out.starts_with("Emulator: Found. \"" + image_name(private_name()) + "\" (" +
                                std::to_string(s.standin.pid()) + ")\nMemory base: "))
      << r.out;
  EXPECT_NE(r.out.find("  tags = 0x2000\n"), std::string::npos) << r.out;
  // Matching the end of the output also shows that no section header or other text follows the
  // bare tags line.
  EXPECT_TRUE(r.out.ends_with(
      "\nThe ROM section's header, the game's ROM identifier, comes once \"crc1\" and "
      "\"crc2\" are in [process] (corvane-cli setup finds them, as do find --save and "
      "--compare). Its tags:\n\ntags = 0x2000\n"))
      << r.out;
}

// A check word that is there but no number is the file's fault, missing one or not.
TEST(CliFind, AMalformedCheckWordBesideAMissingOneIsTheCheckingError) {
  const StandinWithConfig s(StandinOptions{.extra_args = name_args({"Ann"})});
  std::string ini = without_option(s.standin.ini_text(), "crc2");
  const std::size_t crc1 = ini.find("crc1 = ");
  // Replaces the value up to the end of its line and keeps the newline, so the options after it
  // stay intact.
  ini.replace(crc1, ini.find('\n', crc1) - crc1, "crc1 = word");
  TempDir dir;

  const Result r = run_cli(find_args(dir.write_config(ini).string(), {"Ann"}));
  EXPECT_EQ(r.status, 1);
  // The malformed word stops the command before it reports an emulator or any place found, unlike
  // the missing words in the test above.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "An error occurred when checking the emulator:\n\nType: MalformedNumber\n"
            "Message:('crc1', 'word')\n");
}

TEST(CliFind, SearchesNothingWithoutAnEmulator) {
  TempDir dir;
  const auto path = dir.write_config("[process]\nname = " + private_name() +
                                     "\nbase = 0x10\ncrc1 = 0x20\ncrc2 = 0x24\n");
  const Result r = run_cli(find_args(path.string(), {"Ann"}));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("Nothing searched."), std::string::npos) << r.err;
}

// Without "base" in [process], find looks for the memory pointer: the stand-in's own
// comes first, as lines to paste, with why on a line above them.
TEST(CliFindBase, PutsTheEmulatorsMemoryPointerFirst) {
  const StandinWithConfig s(StandinOptions{.tags = 0x2000, .extra_args = name_args({"Ann"})});
  std::string ini = s.standin.ini_text();
  // Removes the whole line with its newline. The positions are all worked out before the erase
  // changes the text.
  ini.erase(ini.find("base = "), ini.find('\n', ini.find("base = ")) + 1 - ini.find("base = "));
  TempDir dir;
  const Result r = run_cli(find_args(dir.write_config(ini).string(), {"Ann"}));
  // Other pointers in the process may fit as well, which gives kSeveralHits. The test fixes only
  // which candidate comes first, so both statuses pass.
  ASSERT_TRUE(r.status == 0 || r.status == cli::kSeveralHits) << r.out << r.err;
  const std::size_t first = r.out.find("\n# 1: points at ");
  ASSERT_NE(first, std::string::npos) << r.out;
  // Cuts out the first candidate alone: from its numbered comment line up to the next blank line,
  // which is left out.
  const std::string likeliest = r.out.substr(first, r.out.find("\n\n", first) - first);
  std::ostringstream lines;
  // The "0x" is written as text and only the digits are upper case, so an offset of 0x1af0 is
  // expected as 0x1AF0.
  lines << "; tags = 0x2000; a value alone\nbase = 0x" << std::uppercase << std::hex
        << s.standin.base_offset();
  EXPECT_TRUE(likeliest.ends_with(lines.str())) << r.out;
  EXPECT_NE(r.out.find("restart the emulator with the same game and run find --find-base again"),
            std::string::npos);
}

TEST(CliFindBase, SaysSoWhenNoTableHoldsTheNames) {
  const StandinWithConfig s(StandinOptions{.extra_args = name_args({"Ann"})});
  // The file still has its "base" here, so it is the option that asks for the pointer search. The
  // message then speaks of all writable memory and not of a distance from the memory base.
  const Result r = run_cli(find_args(s.config(), {"Zq}x"}, {"--find-base"}));
  EXPECT_EQ(r.status, cli::kNoHit) << r.out << r.err;
  EXPECT_NE(r.out.find("No tag table holds \"Zq}x\" in the emulator's writable memory."),
            std::string::npos)
      << r.out;
}

struct SpanCase {
  const char* text;
  // nullopt means that the text is refused.
  std::optional<std::uint64_t> bytes;
};

class FindSpan : public ::testing::TestWithParam<SpanCase> {};

TEST_P(FindSpan, ReadsBytesWithAnOptionalUnit) {
  EXPECT_EQ(cli::parse_span(GetParam().text), GetParam().bytes);
}

// Units are powers of 1024 in upper case only, so "4K" is 4 * 1024 = 4096 and "4k" is refused.
// Zero, a negative number, a fraction and a unit without a number are refused too. The 2G value is
// built in 64 bits because 2 << 30 does not fit a 32-bit int.
INSTANTIATE_TEST_SUITE_P(
    Texts, FindSpan,
    ::testing::Values(SpanCase{"4096", 4096}, SpanCase{"0x1_000", 4096}, SpanCase{"4K", 4096},
                      SpanCase{"256M", 256U << 20}, SpanCase{"2G", std::uint64_t{2} << 30},
                      SpanCase{"0", std::nullopt}, SpanCase{"-4K", std::nullopt},
                      SpanCase{"M", std::nullopt}, SpanCase{"1.5M", std::nullopt},
                      SpanCase{"4k", std::nullopt}));

}  // namespace
}  // namespace corvane
