// Integer literals for offsets: prefixes, signs, underscores, range.
#include "config/literal.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

struct ValidCase {
  std::string text;
  std::int64_t value;
};

class ValidLiteralTest : public ::testing::TestWithParam<ValidCase> {};

TEST_P(ValidLiteralTest, Parses) {
  EXPECT_EQ(parse_integer_literal(GetParam().text), GetParam().value) << GetParam().text;
}

// One underscore may stand between digits or right after the prefix. Leading zeros are accepted in
// decimal only when the value is zero, but freely after a prefix: "00" is 0 and "0x0010" is 16.
// White space around the literal is ignored. The magnitude 2^63 fits only with a minus sign, so a
// parser must take the sign into account before it checks the range.
INSTANTIATE_TEST_SUITE_P(
    Literals, ValidLiteralTest,
    ::testing::Values(ValidCase{"0", 0}, ValidCase{"00", 0}, ValidCase{"0_0", 0},
                      ValidCase{"-0", 0}, ValidCase{"42", 42}, ValidCase{"+42", 42},
                      ValidCase{"-42", -42}, ValidCase{"1_000_000", 1000000},
                      ValidCase{"0x1A2B30", 0x1A2B30}, ValidCase{"0X1a2b30", 0x1A2B30},
                      ValidCase{"0x_ff", 255}, ValidCase{"0x1A_2B30", 0x1A2B30},
                      ValidCase{"-0x10", -16}, ValidCase{"0o17", 15}, ValidCase{"0O17", 15},
                      ValidCase{"0b101", 5}, ValidCase{"0B1_0_1", 5}, ValidCase{"0x0010", 16},
                      ValidCase{" \t0x10 \n", 16}, ValidCase{"9223372036854775807", INT64_MAX},
                      ValidCase{"-9223372036854775808", INT64_MIN},
                      ValidCase{"0x7fffffffffffffff", INT64_MAX},
                      ValidCase{"-0x8000000000000000", INT64_MIN}));

class MalformedLiteralTest : public ::testing::TestWithParam<std::string> {};

TEST_P(MalformedLiteralTest, IsRejected) {
  EXPECT_EQ(parse_integer_literal(GetParam()), std::nullopt) << GetParam();
}

// "010" is refused rather than read as octal or as ten. A sign must touch the number, and text
// after the number spoils it. "0x8000000000000000" is out of range and does not wrap round to
// INT64_MIN; the last value exceeds even 64 unsigned bits.
INSTANTIATE_TEST_SUITE_P(Literals, MalformedLiteralTest,
                         ::testing::Values("", "   ", "+", "-", "0x", "0x_", "0b", "+ 5", "- 5",
                                           "+-5", "--5", "010", "0_1", "1__0", "_1", "1_", "0x__1",
                                           "0x1_", "0_x10", "0xg", "0o8", "0b2", "1 0", "12a",
                                           "0x10 ; comment", "1.0", "1e3", "9223372036854775808",
                                           "-9223372036854775809", "0x8000000000000000",
                                           "99999999999999999999999"));

}  // namespace
}  // namespace corvane
