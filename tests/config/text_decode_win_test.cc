// Decoding corvane.ini on Windows: a named code page, strictly, and the system's ANSI one.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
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
    return failure.kind() + failure.arguments();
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

// Executable names are compared in UTF-8: a pair of surrogates is one character, and a
// surrogate without its partner is no text at all, where a stand-in character could make
// two different names equal.
TEST(StrictUtf8FromWideTest, KeepsPairsAndRefusesLoneSurrogates) {
  struct Case {
    std::wstring wide;
    std::optional<std::string> utf8;
  };
  for (const Case& c : {
           Case{L"", ""},
           Case{L"\xFF4F\xFF44\xFF44.exe", "\xEF\xBD\x8F\xEF\xBD\x84\xEF\xBD\x84.exe"},
           Case{L"\xD83D\xDE00.exe", "\xF0\x9F\x98\x80.exe"}, Case{L"odd\xD800.exe", std::nullopt},
           Case{L"odd\xDC00.exe", std::nullopt},
           Case{L"odd\xDE00\xD83D.exe", std::nullopt},  // the pair in the wrong order
           Case{L"odd\xD83D", std::nullopt},            // cut off after the first half
       }) {
    EXPECT_EQ(strict_utf8_from_wide(c.wide), c.utf8) << c.wide.size() << " code units";
  }
}

// Whatever code page this Windows (or Wine, after LANG) uses, the configuration file is
// read with exactly that one.
TEST(SystemDecodeTest, UsesTheAnsiCodePage) {
  for (const std::string bytes : {"n = caf\xE9", "n = \x82\xA0", "n = \x82", "plain"}) {
    EXPECT_EQ(outcome([&] { return decode_system_text(bytes); }),
              outcome([&] { return decode_code_page_text(bytes, GetACP()); }))
        << "code page " << GetACP();
  }
}

}  // namespace
}  // namespace corvane
