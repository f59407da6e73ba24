/*
 * Pins down how a typed name becomes the fixed twenty-byte field in the game's memory, and how it
 * is read back. The table of cases gives the readable field, and a helper here builds the expected
 * bytes from it without calling the code under test. Further tests compare against literal bytes,
 * so a mistake in that helper cannot hide one in the encoder.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emulator/emulator.h"

namespace corvane {
namespace {

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The stored field, written group by group as the game expects it.
Bytes stored(const std::string& plain) {
  Bytes field = bytes_of(plain);
  // The zero fill has to come before the grouping: the zeros of a partly filled group end up in
  // front of its letters.
  field.resize(Emulator::kNameSize, 0);
  Bytes result;
  for (std::size_t group = 0; group < Emulator::kNameSize; group += 4) {
    // k runs 3, 2, 1, 0, so "Ab" with its fill gives 0, 0, 'b', 'A'.
    for (std::size_t k = 4; k-- > 0;) result.push_back(field[group + k]);
  }
  return result;
}

struct EncodeCase {
  const char* label;
  std::string name;
  std::string plain;  // the field before grouping, without the zero fill
};

class EncodeName : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeName, StoresCleanedNameInReversedGroups) {
  EXPECT_EQ(Emulator::encode_name(GetParam().name), stored(GetParam().plain));
}

INSTANTIATE_TEST_SUITE_P(
    Names, EncodeName,
    ::testing::Values(
        EncodeCase{"Empty", "", ""}, EncodeCase{"TwoLetters", "Ab", "Ab"},
        EncodeCase{"ExactlyTwenty", "ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOPQRST"},
        EncodeCase{"CutToTwenty", "ABCDEFGHIJKLMNOPQRSTUVWXY", "ABCDEFGHIJKLMNOPQRST"},
        EncodeCase{"AccentedLetterIsOneMark", "Zo\xC3\xAB", "Zo?"},
        EncodeCase{"FourByteCharacterIsOneMark", "a\xF0\x9F\x98\x80z", "a?z"},
        EncodeCase{"Tab", "a\tb", "a?b"}, EncodeCase{"DeleteAndNewline", "x\x7Fy\n", "x?y?"},
        EncodeCase{"PrintableEdges", " ~", " ~"},
        EncodeCase{"CutCountsCharactersNotBytes",
                   "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3"
                   "\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
                   "\xC3\xA9Z",
                   "????????????????????"}),
    [](const auto& test) { return std::string(test.param.label); });

TEST(EncodeName, TwoLetterNameMatchesTheGameLayout) {
  const Bytes expected = {0x00, 0x00, 0x62, 0x41, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(Emulator::encode_name("Ab"), expected);
}

TEST(SwapBytes, PadsToWholeGroupsAndReversesEachInPlace) {
  // Six bytes are filled to eight first, so the last group 5, 6, 0, 0 turns into 0, 0, 6, 5.
  EXPECT_EQ(Emulator::swap_bytes({1, 2, 3, 4, 5, 6}, 4), (Bytes{4, 3, 2, 1, 0, 0, 6, 5}));
  EXPECT_EQ(Emulator::swap_bytes({1, 2, 3, 4, 5, 6}, 2), (Bytes{2, 1, 4, 3, 6, 5}));
  EXPECT_EQ(Emulator::swap_bytes({}, 4), Bytes{});
}

TEST(DecodeName, ReversesTheEncodingKeepingZeroBytes) {
  // The explicit length keeps the fourteen zeros; without it the string would end after "Player".
  EXPECT_EQ(Emulator::decode_name(Emulator::encode_name("Player")),
            std::string("Player\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 20));
}

}  // namespace
}  // namespace corvane
