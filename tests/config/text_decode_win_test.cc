// Decoding corvane.ini on Windows: a named code page, strictly, and the system's ANSI one
// for a file not saved as UTF-8.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/failure.h"
#include "base/wide_text_win.h"
#include "config/text_decode.h"
#include "config/text_decode_win.h"

namespace corvane {
namespace {

// What decoding gives: the UTF-8 text, or the failure as "Kind(arguments)".
template <typename Decode>
std::string outcome(Decode decode) {
  try {
    return decode();
  } catch (const Failure& failure) {
    return failure.what();
  }
}

struct CodePageCase {
  const char* name;
  unsigned code_page;
  std::string bytes;
  std::string result;  // UTF-8 text, or "Kind(arguments)"
};

class CodePageDecodeTest : public ::testing::TestWithParam<CodePageCase> {};

TEST_P(CodePageDecodeTest, GivesTextOrLocatesTheBadByte) {
  const CodePageCase& c = GetParam();
  EXPECT_EQ(outcome([&] { return decode_code_page_text(c.bytes, c.code_page); }), c.result);
}

INSTANTIATE_TEST_SUITE_P(
    CodePages, CodePageDecodeTest,
    ::testing::Values(
        CodePageCase{"Empty", 1252, "", ""},
        CodePageCase{"WesternAccent", 1252, "[s]\r\nn = caf\xE9\r\n", "[s]\r\nn = caf\xC3\xA9\r\n"},
        CodePageCase{"WesternEuroSign", 1252, "\x80", "\xE2\x82\xAC"},
        CodePageCase{"ShiftJisPair", 932, "n = \x82\xA0", "n = \xE3\x81\x82"},
        CodePageCase{"ShiftJisHalfWidthKana", 932, "\xB1", "\xEF\xBD\xB1"},
        // A lead byte with nothing after it cannot be decoded; the offset is the lead's.
        CodePageCase{"ShiftJisLoneLeadAtEnd", 932, "[s]\nn = \x82", "UndecodableText(2, 8)"},
        CodePageCase{"ShiftJisLoneLeadThenNewline", 932, "a\x82\nb = 1\n", "UndecodableText(1, 1)"},
        CodePageCase{"Utf8BomDropped", CP_UTF8, "\xEF\xBB\xBFn = \xC3\xA9", "n = \xC3\xA9"},
        CodePageCase{"Utf8Invalid", CP_UTF8, "n\r\n\xC0\xAF", "UndecodableText(2, 3)"},
        CodePageCase{"UnknownCodePage", 12345, "a", "UnknownCodePage(12345,)"}),
    [](const auto& test) { return std::string(test.param.name); });

// Windows-1252 gives five bytes no printable character. Windows reads them as the C1
// control characters of the same number, also when asked to refuse what it cannot map,
// so they never stop start-up.
TEST(Windows1252DecodeTest, UnassignedBytesAreTheirC1ControlCharacters) {
  struct Case {
    std::string byte;
    std::string utf8;
  };
  for (const Case& c :
       {Case{"\x81", "\xC2\x81"}, Case{"\x8D", "\xC2\x8D"}, Case{"\x8F", "\xC2\x8F"},
        Case{"\x90", "\xC2\x90"}, Case{"\x9D", "\xC2\x9D"}}) {
    EXPECT_EQ(outcome([&] { return decode_code_page_text("n = a" + c.byte + "b", 1252); }),
              "n = a" + c.utf8 + "b");
  }
}

// Whatever code page this Windows (or Wine, after LANG) uses, a configuration file not
// saved as UTF-8 is read with exactly that one.
TEST(SystemDecodeTest, UsesTheAnsiCodePage) {
  for (const std::string bytes : {"n = caf\xE9", "n = \x82\xA0", "n = \x82", "plain"}) {
    EXPECT_EQ(outcome([&] { return decode_system_text(bytes); }),
              outcome([&] { return decode_code_page_text(bytes, GetACP()); }))
        << "code page " << GetACP();
  }
}

// What only Windows accepts: a file in its code page. These bytes are Windows-1252, the
// code page of a Western European Windows and of Wine under an English or C locale.
struct Windows1252Case {
  const char* name;
  std::string bytes;
  std::string result;
};

class Windows1252SystemDecodeTest : public ::testing::TestWithParam<Windows1252Case> {};

TEST_P(Windows1252SystemDecodeTest, ReadsTheAnsiFile) {
  if (GetACP() != 1252) GTEST_SKIP() << "the ANSI code page is " << GetACP() << ", not 1252";
  EXPECT_EQ(outcome([&] { return decode_system_text(GetParam().bytes); }), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Files, Windows1252SystemDecodeTest,
    ::testing::Values(Windows1252Case{"Accent", "[rom]\r\nname = Pok\xE9mon\r\n",
                                      "[rom]\r\nname = Pok\xC3\xA9mon\r\n"},
                      // One byte that UTF-8 cannot have makes the whole file code page text, the
                      // well-formed UTF-8 pair before it too.
                      Windows1252Case{"Utf8PairThenAnsiByte", "a = Pok\xC3\xA9mon\nb = caf\xE9",
                                      "a = Pok\xC3\x83\xC2\xA9mon\nb = caf\xC3\xA9"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace corvane
