// The argument notation shown after "Message:" in the fatal messages.
#include "config/failure.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

struct NotationCase {
  const char* name;
  std::vector<FailureArg> args;
  std::string expected;
};

class NotationTest : public ::testing::TestWithParam<NotationCase> {};

TEST_P(NotationTest, WritesTheListOnOneUnambiguousLine) {
  EXPECT_EQ(format_arguments(GetParam().args), GetParam().expected);
}

// A single element keeps a comma after it, while two or more have commas only between them. Line
// feed, carriage return and tab have short escapes; other control bytes, 0x7f included, become \x
// and two hex digits. Bytes above 0x7f pass through, so UTF-8 text stays readable. The NUL byte is
// added as std::string(1, '\0') because a string built from a plain literal would end there.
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
        NotationCase{"NonAsciiKept", {std::string("caf\xC3\xA9")}, "('caf\xC3\xA9',)"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(FailureTest, KeepsKindAndArgumentsAndDescribesItself) {
  const Failure failure("MissingSection", {std::string("process")});
  EXPECT_EQ(failure.kind(), "MissingSection");
  ASSERT_EQ(failure.args().size(), 1u);
  EXPECT_EQ(failure.arguments(), "('process',)");
  // what() is the kind followed directly by the same list that arguments() gives, so a change to
  // the notation shows in both.
  EXPECT_STREQ(failure.what(), "MissingSection('process',)");
}

}  // namespace
}  // namespace corvane
