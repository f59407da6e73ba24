// UTF-16 text from Windows calls made UTF-8, strictly.
#include "base/wide_text_win.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace corvane {
namespace {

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

}  // namespace
}  // namespace corvane
