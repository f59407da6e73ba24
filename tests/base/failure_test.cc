// The argument notation shown after "Message:" in the fatal messages.
#include "base/failure.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvane {
namespace {

const std::string kEllipsis = "\xE2\x80\xA6";

std::string repeat(const std::string& text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

struct NotationCase {
  const char* name;
  std::vector<FailureArg> args;
  std::string expected;
};

class NotationTest : public ::testing::TestWithParam<NotationCase> {};

TEST_P(NotationTest, WritesTheListOnOneUnambiguousLine) {
  EXPECT_EQ(format_arguments(GetParam().args), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, NotationTest,
    ::testing::Values(
        NotationCase{"Empty", {}, "()"},
        NotationCase{"OneTextClosedByComma", {std::string("process")}, "('process',)"},
        NotationCase{"OneIntegerClosedByComma", {std::int64_t{7}}, "(7,)"},
        NotationCase{"TextAndInteger", {std::string("a"), std::int64_t{3}}, "('a', 3)"},
        NotationCase{"NegativeAndLargeIntegers",
                     {std::int64_t{-12}, std::int64_t{INT64_MIN}},
                     "(-12, -9223372036854775808)"},
        NotationCase{"EmptyText", {std::string()}, "('',)"},
        NotationCase{
            "QuoteAndBackslashEscaped", {std::string(R"(it's C:\x)")}, R"(('it\'s C:\\x',))"},
        NotationCase{"LineBreaksAndTabEscaped", {std::string("a\nb\r\tc")}, R"(('a\nb\r\tc',))"},
        NotationCase{"OtherControlsInHex",
                     {std::string("\x01") + std::string(1, '\0') + "\x1f\x7f"},
                     R"(('\x01\x00\x1f\x7f',))"},
        NotationCase{"NonAsciiKept", {std::string("caf\xC3\xA9")}, "('caf\xC3\xA9',)"},
        // Texts are cut after 200 characters, with "\u2026" marking the cut.
        NotationCase{"TextOf200CharactersKept",
                     {std::string(200, 'x')},
                     "('" + std::string(200, 'x') + "',)"},
        NotationCase{"TextOf201CharactersCut",
                     {std::string(201, 'x'), std::int64_t{5}},
                     "('" + std::string(200, 'x') + kEllipsis + "', 5)"},
        NotationCase{"CutCountsCharactersNotBytes",
                     {repeat("\xC3\xA9", 201)},
                     "('" + repeat("\xC3\xA9", 200) + kEllipsis + "',)"},
        NotationCase{"CutCountsCharactersBeforeEscaping",
                     {std::string(300, '\n')},
                     "('" + repeat("\\n", 200) + kEllipsis + "',)"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(NotationLimitTest, LongListStopsWithAnEllipsisWithin2KiB) {
  const std::vector<FailureArg> args(50, std::string(100, 'y'));
  const std::string list = format_arguments(args);
  EXPECT_LE(list.size(), 2048u);
  const std::string item = "'" + std::string(100, 'y') + "'";
  EXPECT_EQ(list.substr(0, 1 + item.size() + 2), "(" + item + ", ");
  EXPECT_EQ(list.substr(list.size() - kEllipsis.size() - 3), ", " + kEllipsis + ")");
}

TEST(NotationLimitTest, HugeMalformedLineGivesASmallMessage) {
  // NOLINTNEXTLINE(bugprone-string-constructor): a line of 10 MB is the case.
  const Failure failure("MalformedLine", {std::int64_t{2}, std::string(10'000'000, 'x')});
  EXPECT_EQ(failure.arguments(), "(2, '" + std::string(200, 'x') + kEllipsis + "')");
  EXPECT_LT(std::string(failure.what()).size(), 300u);
}

// What each kind of exception becomes, caught the way every caller catches it.
struct Thrown {
  const char* name;
  std::function<void()> raise;
  const char* expected;  // kind and arguments
};

void PrintTo(const Thrown& thrown, std::ostream* out) { *out << thrown.name; }

class CurrentFailureTest : public ::testing::TestWithParam<Thrown> {};

TEST_P(CurrentFailureTest, MapsTheExceptionBeingHandled) {
  try {
    GetParam().raise();
    FAIL() << "nothing was thrown";
  } catch (...) {
    const Failure failure = current_failure();
    EXPECT_EQ(failure.kind() + failure.arguments(), GetParam().expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Exceptions, CurrentFailureTest,
    ::testing::Values(Thrown{"Failure",
                             [] { throw Failure("MissingOption", {std::string("name")}); },
                             "MissingOption('name',)"},
                      Thrown{"OutOfMemory", [] { throw std::bad_alloc(); }, "OutOfMemory()"},
                      Thrown{"StandardError", [] { throw std::logic_error("map::at"); },
                             "InternalError('map::at',)"},
                      Thrown{"NotAnException", [] { throw 42; }, "InternalError()"}),
    [](const ::testing::TestParamInfo<Thrown>& tested) { return std::string(tested.param.name); });

TEST(FailureTest, KeepsKindAndArgumentsAndDescribesItself) {
  const Failure failure("MissingSection", {std::string("process")});
  EXPECT_EQ(failure.kind(), "MissingSection");
  ASSERT_EQ(failure.args().size(), 1u);
  EXPECT_EQ(failure.arguments(), "('process',)");
  EXPECT_STREQ(failure.what(), "MissingSection('process',)");
}

}  // namespace
}  // namespace corvane
