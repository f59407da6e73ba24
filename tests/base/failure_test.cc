// The argument notation shown after "Message:" in the fatal messages.
#include "base/failure.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <new>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvane {
namespace {

// One character but three bytes in UTF-8, so the size checks below use its size() and not 1.
const std::string kEllipsis = "\xE2\x80\xA6";

// For texts of more than one byte, which the count constructor of std::string cannot repeat.
std::string repeat(const std::string& text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

struct NotationCase {
  // Becomes the end of the test's name, so it must be unique in the list and made of letters and
  // digits only.
  const char* name;
  std::vector<FailureArg> args;
  std::string expected;
};

class NotationTest : public ::testing::TestWithParam<NotationCase> {};

TEST_P(NotationTest, WritesTheListOnOneUnambiguousLine) {
  EXPECT_EQ(format_arguments(GetParam().args), GetParam().expected);
}

// A single item is closed by a comma, as in a Python tuple. The cut is made on characters before
// escaping: 201 two-byte letters, 402 bytes, keep 200 letters or 400 bytes, and 300 line breaks
// keep 200, which are then written as 400 characters.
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
        NotationCase{"NonAsciiKept", {std::string("caf\xC3\xA9")}, "('caf\xC3\xA9',)"},
        // Texts are cut after 200 characters, with "\u2026" marking the cut.
        NotationCase{"TextOf200CharactersKept",
                     {std::string(200, 'x')},
                     "('" + std::string(200, 'x') + "',)"},
        NotationCase{"TextOf201CharactersCut",
                     {std::string(201, 'x'), std::int64_t{5}},
                     "('" + std::string(200, 'x') + kEllipsis + "', 5)"},
        NotationCase{"CutCountsCharactersNotBytes",
                     {repeat("\xC3\xA9", 201)},
                     "('" + repeat("\xC3\xA9", 200) + kEllipsis + "',)"},
        NotationCase{"CutCountsCharactersBeforeEscaping",
                     {std::string(300, '\n')},
                     "('" + repeat("\\n", 200) + kEllipsis + "',)"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(NotationLimitTest, LongListStopsWithAnEllipsisWithin2KiB) {
  // Written out in full the list would take 5200 bytes: 50 items of 102 with their quotes, 49
  // separators of 2 and the brackets. At most 19 items fit within 2048 bytes beside the closing
  // mark.
  const std::vector<FailureArg> args(50, std::string(100, 'y'));
  const std::string list = format_arguments(args);
  EXPECT_LE(list.size(), 2048u);
  const std::string item = "'" + std::string(100, 'y') + "'";
  // The first 105 bytes: the bracket, a whole item of 102 and the separator.
  EXPECT_EQ(list.substr(0, 1 + item.size() + 2), "(" + item + ", ");
  // The last six bytes: separator, three-byte ellipsis and bracket. The list therefore stops
  // between two items and never inside one.
  EXPECT_EQ(list.substr(list.size() - kEllipsis.size() - 3), ", " + kEllipsis + ")");
}

TEST(NotationLimitTest, HugeMalformedLineGivesASmallMessage) {
  // NOLINTNEXTLINE(bugprone-string-constructor): a line of 10 MB is the case.
  const Failure failure(FailureKind::kMalformedLine,
                        {std::int64_t{2}, std::string(10'000'000, 'x')});
  // The limit of 200 characters applies to the text alone; the number before it stays whole. With
  // the kind's 13 letters in front, what() comes to 223 bytes, well below the 300 checked next.
  EXPECT_EQ(failure.arguments(), "(2, '" + std::string(200, 'x') + kEllipsis + "')");
  EXPECT_LT(std::string(failure.what()).size(), 300u);
}

// What each kind of exception becomes, caught the way every caller catches it.
struct Thrown {
  const char* name;
  // Must throw; a case that returns normally is reported by the FAIL() in the test.
  std::function<void()> raise;
  const char* expected;  // kind and arguments
};

// Found by GoogleTest through the argument's type; without it a failing case would be printed as
// the raw bytes of the struct.
void PrintTo(const Thrown& thrown, std::ostream* out) { *out << thrown.name; }

class CurrentFailureTest : public ::testing::TestWithParam<Thrown> {};

TEST_P(CurrentFailureTest, MapsTheExceptionBeingHandled) {
  try {
    GetParam().raise();
    FAIL() << "nothing was thrown";
  } catch (...) {
    // Takes no argument because it looks at the exception being handled, so it has to be called
    // inside the catch block.
    const Failure failure = current_failure();
    EXPECT_STREQ(failure.what(), GetParam().expected);
  }
}

// A Failure passes through with its own kind and arguments. Running out of memory has a kind of
// its own, other standard exceptions give their what() as the argument, and a thrown int has no
// text to give, so its list is empty.
INSTANTIATE_TEST_SUITE_P(
    Exceptions, CurrentFailureTest,
    ::testing::Values(
        Thrown{"Failure", [] { throw Failure(FailureKind::kMissingOption, {std::string("name")}); },
               "MissingOption('name',)"},
        Thrown{"OutOfMemory", [] { throw std::bad_alloc(); }, "OutOfMemory()"},
        Thrown{"StandardError", [] { throw std::logic_error("map::at"); },
               "InternalError('map::at',)"},
        Thrown{"NotAnException", [] { throw 42; }, "InternalError()"}),
    [](const ::testing::TestParamInfo<Thrown>& tested) { return std::string(tested.param.name); });

// The names are what the operator reads after "Type:" and what notes and scripts look
// for: each kind keeps its own.
TEST(FailureKindTest, EachKindIsShownByItsOwnName) {
  struct Case {
    FailureKind kind;
    const char* name;
  };
  const Case cases[] = {
      {FailureKind::kExecutablePathUnknown, "ExecutablePathUnknown"},
      {FailureKind::kFileTooLarge, "FileTooLarge"},
      {FailureKind::kUnknownCodePage, "UnknownCodePage"},
      {FailureKind::kUndecodableText, "UndecodableText"},
      {FailureKind::kUnsafeConfig, "UnsafeConfig"},
      {FailureKind::kMalformedLine, "MalformedLine"},
      {FailureKind::kOptionBeforeSection, "OptionBeforeSection"},
      {FailureKind::kDuplicateSection, "DuplicateSection"},
      {FailureKind::kDuplicateOption, "DuplicateOption"},
      {FailureKind::kMissingSection, "MissingSection"},
      {FailureKind::kMissingReference, "MissingReference"},
      {FailureKind::kBadPercent, "BadPercent"},
      {FailureKind::kReferenceCycle, "ReferenceCycle"},
      {FailureKind::kReferenceChainTooLong, "ReferenceChainTooLong"},
      {FailureKind::kExpansionTooLarge, "ExpansionTooLarge"},
      {FailureKind::kMissingOption, "MissingOption"},
      {FailureKind::kMalformedNumber, "MalformedNumber"},
      {FailureKind::kVelloxError, "VelloxError"},
      {FailureKind::kNotAttached, "NotAttached"},
      {FailureKind::kUnknownRom, "UnknownRom"},
      {FailureKind::kAddressOutOfRange, "AddressOutOfRange"},
      {FailureKind::kEmulatorEndedInSearch, "EmulatorEndedInSearch"},
      {FailureKind::kWindowRefused, "WindowRefused"},
      {FailureKind::kOutOfMemory, "OutOfMemory"},
      {FailureKind::kInternalError, "InternalError"},
  };
  // Holds the table to one row per kind: 25 rows, with kInternalError as 24. This works only while
  // kInternalError stays the last kind and the values have no gaps. A row entered twice would make
  // up for a missing one, since only the count is compared.
  static_assert(std::size(cases) == static_cast<std::size_t>(FailureKind::kInternalError) + 1,
                "a new kind is added here with its name");
  for (const Case& c : cases) {
    EXPECT_EQ(kind_name(c.kind), c.name);
    // The name is checked by itself, at the start of what() and through the stream operator, so
    // the three cannot drift apart.
    EXPECT_EQ(Failure(c.kind, {std::int64_t{7}}).what(), std::string(c.name) + "(7,)");
    std::ostringstream printed;
    printed << c.kind;
    EXPECT_EQ(printed.str(), c.name);
  }
}

// A failure caught, stored or handed on keeps what its thrower gave it, the detail too.
TEST(FailureTest, ACopyKeepsItsDetail) {
  // A type local to this test, which shows that a detail can be of a type the failure code knows
  // nothing about.
  struct Where {
    int line;
  };
  // Filled inside the catch block and read after it, when the thrown object is gone, so the copy
  // has to keep the detail alive by itself.
  std::optional<Failure> kept;
  try {
    throw Failure::with_detail(FailureKind::kMalformedLine, {std::int64_t{3}}, Where{3});
  } catch (...) {
    kept = current_failure();
  }
  ASSERT_TRUE(kept);
  ASSERT_NE(kept->detail<Where>(), nullptr);
  EXPECT_EQ(kept->detail<Where>()->line, 3);
  // Asking for a type other than the stored one gives null, not a reinterpreted value, and so does
  // a failure made without a detail. The detail does not show in what() either.
  EXPECT_EQ(kept->detail<int>(), nullptr);
  EXPECT_STREQ(kept->what(), "MalformedLine(3,)");
  EXPECT_EQ(Failure(FailureKind::kMalformedLine, {}).detail<Where>(), nullptr);
}

TEST(FailureTest, KeepsKindAndArgumentsAndDescribesItself) {
  const Failure failure(FailureKind::kMissingSection, {std::string("process")});
  EXPECT_EQ(failure.kind(), FailureKind::kMissingSection);
  ASSERT_EQ(failure.args().size(), 1u);
  // arguments() is the list alone; what() puts the kind's name directly before it, with no space.
  EXPECT_EQ(failure.arguments(), "('process',)");
  EXPECT_STREQ(failure.what(), "MissingSection('process',)");
}

}  // namespace
}  // namespace corvane
