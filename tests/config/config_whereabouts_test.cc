// The lines under the configuration message: the file read, or where to put one.
#include "config/config_whereabouts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace corvane {
namespace {

namespace fs = std::filesystem;

struct WhereaboutsCase {
  const char* label;
  ConfigLocation location;
  // Why the file could not be used, or empty when it was read. It shows only when a file was
  // found.
  const char* problem;
  const char* lines;
};

// Found by GoogleTest through argument-dependent lookup, so it must stay in the namespace of the
// type. Without it a failing case would be printed as raw bytes.
void PrintTo(const WhereaboutsCase& c, std::ostream* out) { *out << c.label; }

class ConfigWhereabouts : public ::testing::TestWithParam<WhereaboutsCase> {};

TEST_P(ConfigWhereabouts, SaysWhichFileWasReadOrWhereToPutOne) {
  const WhereaboutsCase& c = GetParam();
  EXPECT_EQ(config_whereabouts("corvane.ini", c.location, c.problem), c.lines);
}

// The base of the other searches here: the helpers below take it by value and change their copy.
// As after a real search without a result, path repeats the first place tried.
const ConfigLocation kNoneFound{
    .tried = {"/opt/c/corvane.ini", "/home/u/.config/corvane/corvane.ini",
              "/etc/xdg/corvane/corvane.ini"},
    .path = "/opt/c/corvane.ini",
    .found = false,
    .example = std::nullopt};

// What a search that found nothing, and no example, says.
constexpr const char* kNoneFoundLines =
    "No corvane.ini was found.\n"
    "Corvane looked for corvane.ini in these places, in this order:\n"
    "  /opt/c/corvane.ini\n"
    "  /home/u/.config/corvane/corvane.ini\n"
    "  /etc/xdg/corvane/corvane.ini\n"
    "Copy corvane.ini.example to one of these places and fill in your game's offsets.";

ConfigLocation with_example(ConfigLocation location, const fs::path& example) {
  location.example = example;
  return location;
}

// Leaves the list of places tried as it was, so the cases built with it also show that the list is
// not printed once a file is found.
ConfigLocation found(ConfigLocation location, const fs::path& path) {
  location.path = path;
  location.found = true;
  return location;
}

// The first case passes a problem that must not appear, since no file was found for it to be
// about. For a found file the problem follows the path in parentheses of its own, hence the
// doubled closing one after "(directory". The example's path adds a last line and leaves the rest
// unchanged.
INSTANTIATE_TEST_SUITE_P(
    Searches, ConfigWhereabouts,
    ::testing::Values(
        WhereaboutsCase{"NoneFoundAndNoExample", kNoneFound, "cannot open: No such file",
                        kNoneFoundLines},
        WhereaboutsCase{
            "NoneFoundWithTheExample",
            with_example(kNoneFound, "/usr/share/doc/corvane/corvane.ini.example"), "",
            "No corvane.ini was found.\n"
            "Corvane looked for corvane.ini in these places, in this order:\n"
            "  /opt/c/corvane.ini\n"
            "  /home/u/.config/corvane/corvane.ini\n"
            "  /etc/xdg/corvane/corvane.ini\n"
            "Copy corvane.ini.example to one of these places and fill in your game's offsets.\n"
            "The example is /usr/share/doc/corvane/corvane.ini.example."},
        WhereaboutsCase{"FoundAndRead", found(kNoneFound, "/home/u/.config/corvane/corvane.ini"),
                        "", "Read: /home/u/.config/corvane/corvane.ini"},
        WhereaboutsCase{"FoundButUnreadable",
                        found(kNoneFound, "/home/u/.config/corvane/corvane.ini"),
                        "not a regular file (directory)",
                        "Read: /home/u/.config/corvane/corvane.ini (not a regular file "
                        "(directory))"}),
    [](const auto& test) { return std::string(test.param.label); });

struct AdviceCase {
  const char* label;
  Failure failure;
  // Without a value the test passes a null pointer, which stands for no search to tell of.
  std::optional<ConfigLocation> searched;
  const char* advice;
};

void PrintTo(const AdviceCase& c, std::ostream* out) { *out << c.label; }

class ConfigAdvice : public ::testing::TestWithParam<AdviceCase> {};

TEST_P(ConfigAdvice, GivesTheCommandOnALineOfItsOwnThenTheSearch) {
  const AdviceCase& c = GetParam();
  EXPECT_EQ(config_advice("corvane.ini", c.failure, c.searched ? &*c.searched : nullptr, ""),
            c.advice);
}

// The third argument is the command alone, and the advice is built from it, not from the sentence
// in the arguments. In the shell, '\'' closes the quoted text, adds a literal quote and opens it
// again, so the path reads /home/u/it's/corvane.ini.
const Failure kUnsafe(FailureKind::kUnsafeConfig,
                      {"corvane.ini is writable by others (mode 0666): chmod go-w "
                       "'/home/u/it'\\''s/corvane.ini'"},
                      "chmod go-w '/home/u/it'\\''s/corvane.ini'");

// Either part may be absent: with neither, the advice is empty. A blank line parts the two only
// when both are there, and no line break ends the text.
INSTANTIATE_TEST_SUITE_P(
    Failures, ConfigAdvice,
    ::testing::Values(
        AdviceCase{"NoCommandNoSearch", Failure(FailureKind::kMissingSection, {"process"}),
                   std::nullopt, ""},
        AdviceCase{"CommandOnly", kUnsafe, std::nullopt,
                   "To fix it, run:\nchmod go-w '/home/u/it'\\''s/corvane.ini'"},
        AdviceCase{"CommandThenTheFileRead", kUnsafe, found(kNoneFound, "/home/u/it's/corvane.ini"),
                   "To fix it, run:\nchmod go-w '/home/u/it'\\''s/corvane.ini'\n\n"
                   "Read: /home/u/it's/corvane.ini"},
        AdviceCase{"NoFileAnywhere", Failure(FailureKind::kMissingSection, {"process"}), kNoneFound,
                   kNoneFoundLines}),
    [](const auto& test) { return std::string(test.param.label); });

}  // namespace
}  // namespace corvane
