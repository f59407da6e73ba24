// The window program's --help and --version: printed on standard output, then status 0,
// without a window or a display; every other argument leaves the window as it was.
#include "programs/window_options.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "temp_dir.h"

namespace corvane {
namespace {

// One row for window_program_answer(): `args` goes to it unchanged, and `label` becomes the end of
// the test's name, so labels must be unique and hold only letters, digits and underscores.
struct AnswerCase {
  const char* label;
  std::vector<std::string> args;
  const char* first_line;  // empty: no answer, the window opens
};

// GoogleTest finds this overload through the argument's namespace and prints the label in failure
// messages instead of the struct's raw bytes.
void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.label; }

class WindowProgramAnswer : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(WindowProgramAnswer, AnswersOnlyHelpAndVersion) {
  const AnswerCase& c = GetParam();
  const auto answer = window_program_answer(c.args);
  // A row such as {"x", "--help"} must give no answer at all, and returning here keeps the
  // dereferences below away from an empty optional.
  if (*c.first_line == '\0') {
    EXPECT_EQ(answer, std::nullopt);
    return;
  }
  ASSERT_TRUE(answer);
  // The added line break makes the whole first line count: extra words after "--version]" would
  // fail, while the lines further down are free to change.
  EXPECT_TRUE(answer->starts_with(std::string(c.first_line) + "\n")) << *answer;
  EXPECT_TRUE(answer->ends_with("\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, WindowProgramAnswer,
    ::testing::Values(AnswerCase{"Help", {"--help"}, "Usage: corvane [--help | --version]"},
                      AnswerCase{"ShortHelp", {"-h"}, "Usage: corvane [--help | --version]"},
                      AnswerCase{"Version", {"--version"}, "corvane " CORVANE_VERSION},
                      AnswerCase{"ShortVersion", {"-V"}, "corvane " CORVANE_VERSION},
                      AnswerCase{"None", {}, ""}, AnswerCase{"AnyOther", {"corvane.ini"}, ""},
                      AnswerCase{"HelpNotFirst", {"x", "--help"}, ""}),
    [](const auto& test) { return std::string(test.param.label); });

// `option` must be one that window_program_answer() answers, since the test dereferences that
// result to get the expected output.
struct RunCase {
  const char* label;
  const char* option;
};

void PrintTo(const RunCase& c, std::ostream* out) { *out << c.label; }

class WindowProgramRun : public ::testing::TestWithParam<RunCase> {};

// The built program, with no display to open a window on: it prints and ends at once.
TEST_P(WindowProgramRun, PrintsTheAnswerAndEndsWithZero) {
  const testing::TempDir dir;
  std::optional<int> status;
  {
    testing::ChildProcess child({CORVANE_PROGRAM_PATH, GetParam().option},
                                {.env = {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=xcb"},
                                 .out = dir.path() / "out",
                                 .err = dir.path() / "err"});
    // A program still running after 30 seconds gives nullopt; it is killed at the end of the
    // block, and the comparison with 0 fails.
    status = child.wait_for_exit(std::chrono::seconds(30));
  }
  EXPECT_EQ(status, 0);
  std::string out = testing::read_file(dir.path() / "out");
  // Standard output may turn "\n" into "\r\n" on Windows, while the expected text has "\n" alone.
  std::erase(out, '\r');
  EXPECT_EQ(out, *window_program_answer({GetParam().option}));
  EXPECT_EQ(testing::read_file(dir.path() / "err"), "");
}

INSTANTIATE_TEST_SUITE_P(Options, WindowProgramRun,
                         ::testing::Values(RunCase{"Help", "--help"},
                                           RunCase{"Version", "--version"}),
                         [](const auto& test) { return std::string(test.param.label); });

}  // namespace
}  // namespace corvane
