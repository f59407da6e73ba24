/*
 * Checks how quoted_name turns a name's bytes into one quoted, printable run. Each table row gives
 * a name, how its bytes are to be taken and the exact text expected, and the single parameterised
 * test compares them. Rows cover quotes, control characters, invisible or direction-changing
 * Unicode, broken UTF-8 and zero padding.
 */
#include "base/quoted_name.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

struct QuotedCase {
  // Becomes the test's name suffix, so it must be unique and hold only letters, digits or
  // underscores.
  const char* label;
  // Names holding zero bytes need an explicit length, as a plain literal would end at the first
  // zero.
  std::string name;
  // The same high bytes differ by kind: C3 A9 stays as a letter in kText, while C3 AB becomes
  // \xc3\xab in kStored.
  NameBytes bytes;
  std::string shown;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// QuotedCase.
void PrintTo(const QuotedCase& c, std::ostream* out) { *out << c.label; }

class QuotedName : public ::testing::TestWithParam<QuotedCase> {};

// Nothing of a name can end its quotation, start a line or turn what follows around.
TEST_P(QuotedName, ShowsTheNameAsOneUnambiguousRun) {
  const QuotedCase& c = GetParam();
  EXPECT_EQ(quoted_name(c.name, c.bytes), c.shown);
}

// Literals are split after some hex escapes because \xAE followed by "e" would read as one longer
// escape.
INSTANTIATE_TEST_SUITE_P(
    Names, QuotedName,
    ::testing::Values(
        QuotedCase{"Plain", "emu.exe", NameBytes::kText, "\"emu.exe\""},
        QuotedCase{"QuoteAndBackslash", "A \"B\"\\C", NameBytes::kText, "\"A \\\"B\\\"\\\\C\""},
        QuotedCase{"ForgedLine", "emu\nEmulator: Not Found.", NameBytes::kText,
                   "\"emu\\x0aEmulator: Not Found.\""},
        QuotedCase{"TabCarriageReturnEscapeDelete", "a\tb\rc\x1b[31md\x7f", NameBytes::kText,
                   "\"a\\x09b\\x0dc\\x1b[31md\\x7f\""},
        QuotedCase{"RightToLeftOverride",
                   "emu\xE2\x80\xAE"
                   "exe.gpj",
                   NameBytes::kText, "\"emu\\u202eexe.gpj\""},
        QuotedCase{"IsolatesMarksAndZeroWidth",
                   "\xE2\x81\xA6x\xE2\x81\xA9\xE2\x80\x8F\xE2\x80\x8B\xEF\xBB\xBF\xD8\x9C",
                   NameBytes::kText, "\"\\u2066x\\u2069\\u200f\\u200b\\ufeff\\u061c\""},
        QuotedCase{"LineSeparatorAndNextLine",
                   "a\xE2\x80\xA8"
                   "b\xC2\x85"
                   "c",
                   NameBytes::kText, "\"a\\u2028b\\u0085c\""},
        QuotedCase{"PrintableUnicodeStays", "Pok\xC3\xA9mon \xE6\x97\xA5 \xF0\x9F\x8E\xAE",
                   NameBytes::kText, "\"Pok\xC3\xA9mon \xE6\x97\xA5 \xF0\x9F\x8E\xAE\""},
        QuotedCase{"NoUtf8", "a\xC3(\xFF", NameBytes::kText, "\"a\\xc3(\\xff\""},
        QuotedCase{"Markup", "<b>big</b><img src=\"/dev/zero\">", NameBytes::kText,
                   "\"<b>big</b><img src=\\\"/dev/zero\\\">\""},
        QuotedCase{"StoredZeroPadding", std::string("Ann\0\0\0", 6), NameBytes::kStored, "\"Ann\""},
        QuotedCase{"StoredHighBytes", "Zo\xC3\xAB", NameBytes::kStored, "\"Zo\\xc3\\xab\""},
        QuotedCase{"StoredInnerZero", std::string("A\0B\0", 4), NameBytes::kStored, "\"A\\x00B\""}),
    [](const auto& test) { return std::string(test.param.label); });

}  // namespace
}  // namespace corvane
