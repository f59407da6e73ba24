// What status says about the processes of the emulator's name: from a survey made up for
// the test, as a thousand processes of one name cannot be started for each run, and from
// stand-in processes, with status run in-process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli_run.h"
#include "name_report.h"

namespace corvane {
namespace {

using namespace cli_test;

struct ListingCase {
  const char* label;
  std::size_t matches;               // processes of the name, ids 1000, 1001, ...
  std::optional<std::size_t> taken;  // index of the one taken
  std::string expected;              // the lines after the heading's count
};

void PrintTo(const ListingCase& c, std::ostream* out) { *out << c.label; }

std::string match_line(std::size_t index) {
  return "  " + std::to_string(1000 + index) + " \"emu.exe\"";
}

std::string lines(std::size_t from, std::size_t to) {
  std::string text;
  for (std::size_t i = from; i < to; ++i) text += match_line(i) + "\n";
  return text;
}

class LongListing : public ::testing::TestWithParam<ListingCase> {};

// The first 20 are listed, then how many more there are; the one taken is always shown.
TEST_P(LongListing, ShowsTheFirstTwentyAndHowManyMore) {
  const ListingCase& c = GetParam();
  vellox::NameSurvey survey;
  for (std::size_t i = 0; i < c.matches; ++i) {
    survey.matches.push_back({static_cast<vellox::os::ProcessId>(1000 + i), "emu.exe", ""});
  }
  std::optional<vellox::os::ProcessId> taken;
  if (c.taken) taken = static_cast<vellox::os::ProcessId>(1000 + *c.taken);
  std::ostringstream out;
  cli::write_name_search(survey, "emu.exe", taken, out);
  EXPECT_EQ(out.str(), c.expected);
}

const std::string kTaken = ": taken, the first in the search order";

INSTANTIATE_TEST_SUITE_P(
    Sizes, LongListing,
    ::testing::Values(
        ListingCase{"Two", 2, 0,
                    "2 processes have the name \"emu.exe\", in the search order:\n" +
                        match_line(0) + kTaken + "\n" + match_line(1) + "\n"},
        ListingCase{
            "Twenty", 20, std::nullopt,
            "20 processes have the name \"emu.exe\", in the search order:\n" + lines(0, 20)},
        ListingCase{"TwentyOne", 21, std::nullopt,
                    "21 processes have the name \"emu.exe\", in the search order:\n" +
                        lines(0, 20) + "  \u2026 and 1 more\n"},
        ListingCase{"TwelveHundred", 1200, 0,
                    "1,200 processes have the name \"emu.exe\", in the search order:\n" +
                        match_line(0) + kTaken + "\n" + lines(1, 20) + "  \u2026 and 1,180 more\n"},
        ListingCase{"TakenPastTheTwentieth", 30, 25,
                    "30 processes have the name \"emu.exe\", in the search order:\n" +
                        lines(0, 20) + "  \u2026 and 5 more\n" + match_line(25) + kTaken +
                        " that Corvane could open\n" + "  \u2026 and 4 more\n"}),
    [](const auto& test) { return std::string(test.param.label); });

// A name that holds a line break or a direction override prints as one line, escaped.
TEST(NameReport, EscapesWhatWouldForgeALine) {
  vellox::NameSurvey survey;
  survey.near_misses.push_back({{7, "Emu.exe\nEmulator: Found. \xE2\x80\xAE", ""},
                                vellox::NearMiss::kLetterCase,
                                "emu.exe"});
  std::ostringstream out;
  cli::write_name_search(survey, "emu.exe", std::nullopt, out);
  EXPECT_EQ(out.str(),
            "A process named \"Emu.exe\\x0aEmulator: Found. \\u202e\" (7) differs from "
            "\"emu.exe\" only in letter case.\n");
}

TEST(CliStatus, ListsEveryProcessOfTheNameAndTheOneTaken) {
  const StandinWithConfig s;
  const Standin other(StandinOptions{.program_name = private_name()});
  const std::string image = "\"" + image_name(private_name()) + "\"";
  const std::string first = std::to_string(std::min(s.standin.pid(), other.pid()));
  const std::string second = std::to_string(std::max(s.standin.pid(), other.pid()));

  const Result r = run_cli({"status", "--config", s.config()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("Emulator: Found. " + image + " (" + first + ")\n")) << r.out;
  EXPECT_TRUE(r.out.ends_with(
      "\n2 processes have the name " + image + ", in the search order:\n  " + first + " " + image +
      ": taken, the first in the search order\n  " + second + " " + image + "\n"))
      << r.out;
}

struct NearMissCase {
  const char* label;
  const char* program;     // the stand-in copy's name, after the test's private name
  const char* configured;  // the name configured, after the test's private name
  bool lower_case;         // configured in lower case
  const char* how;
};

void PrintTo(const NearMissCase& c, std::ostream* out) { *out << c.label; }

class CliStatusNearMiss : public ::testing::TestWithParam<NearMissCase> {};

TEST_P(CliStatusNearMiss, SaysHowTheNameDiffers) {
  const NearMissCase& c = GetParam();
  const std::string program = private_name() + c.program;
  const Standin standin(StandinOptions{.program_name = program});
  std::string configured = private_name() + c.configured;
  if (c.lower_case) {
    std::transform(configured.begin(), configured.end(), configured.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  }
  TempDir dir;
  const auto path = dir.write_config("[process]\nname = " + configured +
                                     "\nbase = 0x10\ncrc1 = 0x20\ncrc2 = 0x24\n");

  const Result r = run_cli({"status", "--config", path.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Emulator: Not Found.\nGame ROM: Not Found.\nA process named \"" +
                       image_name(program) + "\" (" + std::to_string(standin.pid()) +
                       ") differs from \"" + configured + "\" " + c.how + ".\n");
}

std::vector<NearMissCase> near_miss_cases() {
  std::vector<NearMissCase> cases = {
      {"LetterCase", "-Emu.exe", "-Emu.exe", true, "only in letter case"},
      {"ExtraExe", ".exe.exe", ".exe", false, "only in an extra \".exe\""},
  };
#ifndef _WIN32
  // Windows starts no executable without ".exe" from a plain command line.
  cases.push_back({"NoExe", "", ".exe", false, "only in lacking \".exe\""});
#endif
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Names, CliStatusNearMiss, ::testing::ValuesIn(near_miss_cases()),
                         [](const auto& test) { return std::string(test.param.label); });

}  // namespace
}  // namespace corvane
