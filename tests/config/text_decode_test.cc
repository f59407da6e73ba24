// Which encoding a file is read in, the system decoding where every platform agrees, and
// strict UTF-8 decoding (byte-order mark dropped, faults located).
#include "config/text_decode.h"
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

using namespace std::string_literals;

// What decoding gives: the UTF-8 text, or the failure as "Kind(arguments)".
std::string system_outcome(std::string_view bytes) {
  try {
    return decode_system_text(bytes);
  } catch (const Failure& failure) {
    // The kind appears without its k prefix, as in UndecodableText(2, 14), which lets a table hold
    // the decoded text or the failure in one string column.
    return failure.what();
  }
}

// bytes is a std::string and not a char pointer because the UTF-16 rows contain null bytes.
struct EncodingCase {
  const char* name;
  std::string bytes;
  TextEncoding encoding;
};

class DetectEncodingTest : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(DetectEncodingTest, FollowsTheMarkThenTheBytes) {
  // Detection only picks an encoding and reports no fault, so ill-formed bytes are valid input
  // here.
  EXPECT_EQ(detect_text_encoding(GetParam().bytes), GetParam().encoding);
}

// A mark at the start settles the choice; without one, the whole text must be well-formed UTF-8
// and hold a multi-byte character to count as kUtf8. Empty and plain ASCII text therefore go to
// kCodePage, and so does FF FE further in, as neither byte can occur in UTF-8. The s suffix on the
// UTF-16 literals keeps their null bytes: without it the first would end after three bytes, at the
// bracket.
INSTANTIATE_TEST_SUITE_P(
    Files, DetectEncodingTest,
    ::testing::Values(
        EncodingCase{"Empty", "", TextEncoding::kCodePage},
        EncodingCase{"Ascii", "[process]\nname = emu.exe\n", TextEncoding::kCodePage},
        EncodingCase{"Utf8Bom", "\xEF\xBB\xBF[process]\n", TextEncoding::kUtf8},
        // The mark decides: what follows it is checked when decoding, not here.
        EncodingCase{"Utf8BomThenLatin1", "\xEF\xBB\xBFn = caf\xE9", TextEncoding::kUtf8},
        EncodingCase{"Utf8MultiByte", "n = Pok\xC3\xA9mon", TextEncoding::kUtf8},
        EncodingCase{"Latin1", "n = Pok\xE9mon", TextEncoding::kCodePage},
        // One byte that is not UTF-8, far from the first multi-byte character, is enough.
        EncodingCase{"Utf8ThenLatin1", "n = Pok\xC3\xA9mon\nm = caf\xE9", TextEncoding::kCodePage},
        EncodingCase{"Utf16Le", "\xFF\xFE[\0p\0"s, TextEncoding::kUtf16},
        EncodingCase{"Utf16Be", "\xFE\xFF\0[\0p"s, TextEncoding::kUtf16},
        EncodingCase{"Utf16MarkLaterIsText", "n = \xFF\xFE", TextEncoding::kCodePage}),
    [](const auto& test) { return std::string(test.param.name); });

// Rows must not hold unmarked text that is not UTF-8: Linux refuses it and Windows reads it by its
// code page, so no single result would fit both.
struct SystemCase {
  const char* name;
  std::string bytes;
  std::string result;  // UTF-8 text, or "Kind(arguments)"
};

class EveryPlatformDecodeTest : public ::testing::TestWithParam<SystemCase> {};

// Linux and Windows (whatever its code page) read these bytes alike.
TEST_P(EveryPlatformDecodeTest, ReadsTheBytesAlike) {
  EXPECT_EQ(system_outcome(GetParam().bytes), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Files, EveryPlatformDecodeTest,
    ::testing::Values(
        SystemCase{"Utf8WithBom", "\xEF\xBB\xBF[process]\r\nname = Pok\xC3\xA9mon\r\n",
                   "[process]\r\nname = Pok\xC3\xA9mon\r\n"},
        SystemCase{"Utf8WithoutBom", "[rom]\nname = Pok\xC3\xA9mon\n",
                   "[rom]\nname = Pok\xC3\xA9mon\n"},
        SystemCase{"Ascii", "[process]\nname = emu.exe\n", "[process]\nname = emu.exe\n"},
        SystemCase{"Utf16Le", "\xFF\xFE[\0p\0]\0"s, "UndecodableText('UTF-16', 1, 0)"},
        SystemCase{"Utf16Be", "\xFE\xFF\0[\0p\0]"s, "UndecodableText('UTF-16', 1, 0)"},
        // After the mark the file must be UTF-8: no falling back to the code page.
        SystemCase{"BomThenIllFormed", "\xEF\xBB\xBF[s]\nn = Pok\xE9mon\n",
                   "UndecodableText(2, 14)"}),
    [](const auto& test) { return std::string(test.param.name); });

// Only bytes that decode belong here; ill-formed ones are in the BadCase table, which expects a
// failure.
struct DecodeCase {
  const char* name;
  std::string bytes;
  std::string text;
};

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, GivesTheText) { EXPECT_EQ(decode_utf8_text(GetParam().bytes), GetParam().text); }

// One mark at the very start is dropped, and the same three bytes after an "a" are kept as text.
// MultiByteKept runs through sequences of two, three and four bytes.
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

// Lines count from 1. Offsets count from 0, in bytes of the input as given, and point to the start
// of the bad sequence, not to the byte where it breaks off.
struct BadCase {
  const char* name;
  std::string bytes;
  std::int64_t line;
  std::int64_t offset;
};

class UndecodableTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(UndecodableTest, NamesLineAndOffsetOfTheBadSequence) {
  const BadCase& c = GetParam();
  // The yes-or-no check must agree with the decoder on every row, otherwise text could be judged
  // well-formed and then fail to decode.
  EXPECT_FALSE(is_valid_utf8(c.bytes));
  try {
    decode_utf8_text(c.bytes);
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.kind(), FailureKind::kUndecodableText);
    // The expected text is built from the two numbers, so this pins the position; the literal form
    // is pinned by the BomThenIllFormed row above.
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
