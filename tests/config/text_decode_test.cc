// Strict UTF-8 decoding (Linux's corvane.ini, and Windows with a UTF-8 code page):
// byte-order mark dropped, faults located.
#include "config/text_decode.h"
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

struct DecodeCase {
  const char* name;
  std::string bytes;
  std::string text;
};

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, GivesTheText) { EXPECT_EQ(decode_utf8_text(GetParam().bytes), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(
    Utf8, DecodeTest,
    ::testing::Values(DecodeCase{"Empty", "", ""},
                      DecodeCase{"Ascii", "[process]\nname = emu.exe\n",
                                 "[process]\nname = emu.exe\n"},
                      DecodeCase{"MultiByteKept", "n = caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAE",
                                 "n = caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAE"},
                      DecodeCase{"LeadingBomDropped", "\xEF\xBB\xBF[process]\n", "[process]\n"},
                      DecodeCase{"OnlyBom", "\xEF\xBB\xBF", ""},
                      DecodeCase{"LaterBomKept", "a\xEF\xBB\xBF", "a\xEF\xBB\xBF"}),
    [](const auto& test) { return std::string(test.param.name); });

struct BadCase {
  const char* name;
  std::string bytes;
  std::int64_t line;
  std::int64_t offset;
};

class UndecodableTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(UndecodableTest, NamesLineAndOffsetOfTheBadSequence) {
  const BadCase& c = GetParam();
  EXPECT_FALSE(is_valid_utf8(c.bytes));
  try {
    decode_utf8_text(c.bytes);
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.kind(), "UndecodableText");
    EXPECT_EQ(failure.arguments(), format_arguments({c.line, c.offset}));
  }
}

INSTANTIATE_TEST_SUITE_P(Utf8, UndecodableTest,
                         ::testing::Values(BadCase{"Latin1Byte", "[s]\nn = caf\xE9\n", 2, 11},
                                           BadCase{"LoneContinuation", "\x80", 1, 0},
                                           BadCase{"OffsetCountsTheBom", "\xEF\xBB\xBF\xFF", 1, 3},
                                           BadCase{"OverlongSlash", "a\xC0\xAF", 1, 1},
                                           BadCase{"OverlongThreeByte", "\xE0\x80\xAF", 1, 0},
                                           BadCase{"Surrogate", "\xED\xA0\x80", 1, 0},
                                           BadCase{"PastMaxCodePoint", "\xF4\x90\x80\x80", 1, 0},
                                           BadCase{"TruncatedAtEnd", "ok\n\xE2\x82", 2, 3},
                                           BadCase{"ContinuationMissing",
                                                   "\xE2\x82"
                                                   "A",
                                                   1, 0},
                                           BadCase{"LinesEndWithCrLfOrCr", "a\r\nb\rc\nd\xFE", 4,
                                                   8}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace corvane
