/*
 * Checks elide with a made-up font whose widths can be added up by hand. The table cases compare
 * the exact result and measure it again with the same function; the last test swaps in a measurer
 * that records how much text it is handed.
 */
#include "app/elide.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "base/utf8.h"

namespace corvane {
namespace {

// A font where an ASCII character is 10 px wide and any other one 20 px (the ellipsis 10).
int width_of(std::string_view text) {
  int width = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = utf8_char_length(text, at);
    width += length == 1 || text.substr(at, length) == "\u2026" ? 10 : 20;
    at += length;
  }
  return width;
}

struct ElideCase {
  const char* label;
  std::string text;
  int max_width;
  std::string shown;
};

// GoogleTest finds this by its name and prints the label for a case instead of its contents, which
// matters for the megabyte text.
void PrintTo(const ElideCase& c, std::ostream* out) { *out << c.label; }

class Elide : public ::testing::TestWithParam<ElideCase> {};

TEST_P(Elide, KeepsTheLongestStartThatFitsWithTheEllipsis) {
  const ElideCase& c = GetParam();
  const std::string shown = elide(c.text, c.max_width, width_of);
  EXPECT_EQ(shown, c.shown);
  EXPECT_LE(width_of(shown), c.max_width);
}

// "abcdef" needs 60 px; four letters and the ellipsis take exactly 50. In the megabyte case 79 *
// 10 + 10 = 800. One 20 px character with the ellipsis is 30, over 25, so the ellipsis stands
// alone. The labels become part of the test names and must be unique.
INSTANTIATE_TEST_SUITE_P(Texts, Elide,
                         ::testing::Values(ElideCase{"Fits", "abcde", 50, "abcde"},
                                           ElideCase{"OneTooMany", "abcdef", 50, "abcd\u2026"},
                                           ElideCase{"Empty", "", 0, ""},
                                           ElideCase{"NeverSplitsACharacter", "ab\xC3\xA9\xC3\xA9",
                                                     50, "ab\xC3\xA9\u2026"},
                                           ElideCase{"NothingFitsButTheEllipsis",
                                                     "\xE6\x97\xA5\xE6\x97\xA5", 25, "\u2026"},
                                           ElideCase{"AMegabyteName", std::string(1 << 20, 'x'),
                                                     800, std::string(79, 'x') + "\u2026"}),
                         [](const auto& test) { return std::string(test.param.label); });

// A text with more characters than pixels is cut without being measured whole.
TEST(ElideLong, NeverMeasuresMoreThanTheWidthAllowsCharacters) {
  std::size_t longest = 0;
  // With a width of 0 every text seems to fit, so only a limit on the number of characters, 100
  // for 100 px, can cut this one.
  const std::string shown = elide(std::string(1 << 20, '.'), 100, [&](std::string_view text) {
    longest = std::max(longest, text.size());
    return 0;
  });
  EXPECT_EQ(shown, std::string(100, '.') + "\u2026");
  // Each '.' is one byte and the ellipsis three, so no measured text may exceed 104 bytes.
  EXPECT_LE(longest, 101 + std::string_view("\u2026").size());
}

}  // namespace
}  // namespace corvane
