// The INI dialect: what users may write in corvane.ini and which faults stop start-up.
#include "config/ini.h"

#include <gtest/gtest.h>

#include <string>

#include "base/failure.h"

namespace corvane {
namespace {

struct ReadCase {
  const char* name;
  std::string text;
  std::string section;
  Settings expected;
};

class IniReadTest : public ::testing::TestWithParam<ReadCase> {};

// Two stages are run: parse() splits the text into sections and options, then table() merges in
// [DEFAULT] and resolves the references for the one section asked for.
TEST_P(IniReadTest, BuildsTheTable) {
  EXPECT_EQ(IniFile::parse(GetParam().text).table(GetParam().section), GetParam().expected);
}

// A line indented deeper than its option continues the value, whatever it looks like, so an
// indented "[t]" is text and not a header. Continuation lines are stripped and joined by a line
// feed: "a =" followed by "  x" gives "\nx", the empty first line being kept. In
// ReferencedValueResolvedToo, a is "5%", c is "5%-" and b is "5%-5%!": text put in for a reference
// is not scanned again, or the single percent sign in it would be a fault.
INSTANTIATE_TEST_SUITE_P(
    Dialect, IniReadTest,
    ::testing::Values(
        ReadCase{"EqualsOrColon", "[s]\na = 1\nb: 2\n", "s", {{"a", "1"}, {"b", "2"}}},
        ReadCase{"FirstDelimiterWins",
                 "[s]\na = b: c\nd: e = f\n",
                 "s",
                 {{"a", "b: c"}, {"d", "e = f"}}},
        ReadCase{"KeysFoldedKeysAndValuesStripped",
                 "[s]\n  Base \t=  0x10  \n",
                 "s",
                 {{"base", "0x10"}}},
        ReadCase{"EmptyValue", "[s]\na =\n", "s", {{"a", ""}}},
        ReadCase{"WholeLineCommentsOnly",
                 "# top\n\n[s]\n# c\n  ; c\na = 1 ; not a comment\n",
                 "s",
                 {{"a", "1 ; not a comment"}}},
        ReadCase{"DeeperIndentContinues",
                 "[s]\na = 1\n  2\n    3\nb = 4\n",
                 "s",
                 {{"a", "1\n2\n3"}, {"b", "4"}}},
        ReadCase{
            "SameIndentStartsNewOption", "[s]\n  a = 1\n  b = 2\n", "s", {{"a", "1"}, {"b", "2"}}},
        ReadCase{"InnerBlankLinesKeptTrailingDropped",
                 "[s]\na = 1\n\n  2\n\n\nb = 3\n  4\n\n\n",
                 "s",
                 {{"a", "1\n\n2"}, {"b", "3\n4"}}},
        ReadCase{"CommentInsideValueSkipped", "[s]\na = 1\n# note\n  2\n", "s", {{"a", "1\n2"}}},
        ReadCase{"ContinuationOfEmptyValue", "[s]\na =\n  x\n", "s", {{"a", "\nx"}}},
        ReadCase{"IndentedHeaderIsContinuation", "[s]\na = 1\n  [t]\n", "s", {{"a", "1\n[t]"}}},
        ReadCase{
            "CrLfAndCrEndLines", "[s]\r\na = 1\r\n  2\rb = 3", "s", {{"a", "1\n2"}, {"b", "3"}}},
        ReadCase{"SectionNameIsWhatIsBetweenBrackets", "[ s ]\na=1\n", " s ", {{"a", "1"}}},
        ReadCase{
            "SectionsDifferingInCaseAreDistinct", "[s]\na = 1\n[S]\na = 2\n", "S", {{"a", "2"}}},
        ReadCase{"DefaultFillsWhatTheSectionLacks",
                 "[DEFAULT]\ntags = 0x1000\nname = x\n[s]\nname = y\n",
                 "s",
                 {{"name", "y"}, {"tags", "0x1000"}}},
        ReadCase{"DefaultAlone", "[DEFAULT]\na = 1\n[s]\na = 2\n", "DEFAULT", {{"a", "1"}}},
        ReadCase{"ReferenceReplaced",
                 "[s]\ndir = C:\npath = %(DIR)s/x\n",
                 "s",
                 {{"dir", "C:"}, {"path", "C:/x"}}},
        ReadCase{"DoublePercentIsOne", "[s]\na = 100%%\n", "s", {{"a", "100%"}}},
        ReadCase{"ReferencedValueResolvedToo",
                 "[s]\na = 5%%\nb = %(c)s%(a)s!\nc = %(a)s-\n",
                 "s",
                 {{"a", "5%"}, {"b", "5%-5%!"}, {"c", "5%-"}}},
        ReadCase{"DefaultReferenceResolvedInTheSection",
                 "[DEFAULT]\npath = %(dir)s/bin\n[s]\ndir = /opt\n",
                 "s",
                 {{"dir", "/opt"}, {"path", "/opt/bin"}}}),
    [](const auto& test) { return std::string(test.param.name); });

struct FaultCase {
  const char* name;
  std::string text;
  std::string section;  // table to build; the fault may already come from parsing
  FailureKind kind;
  std::vector<FailureArg> args;
};

class IniFaultTest : public ::testing::TestWithParam<FaultCase> {};

// The arguments are compared in their printed form, so a mismatch shows as the list a user would
// see.
TEST_P(IniFaultTest, FailsWithKindAndArguments) {
  const FaultCase& c = GetParam();
  try {
    // Either call may throw: faults of layout come from parse(), those of references and missing
    // sections from table().
    IniFile::parse(c.text).table(c.section);
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.kind(), c.kind);
    EXPECT_EQ(failure.arguments(), format_arguments(c.args));
  }
}

using Args = std::vector<FailureArg>;
using S = std::string;
using N = std::int64_t;

INSTANTIATE_TEST_SUITE_P(
    Dialect, IniFaultTest,
    ::testing::Values(FaultCase{"OptionBeforeSection", "# c\na = 1\n[s]\n", "s",
                                FailureKind::kOptionBeforeSection, Args{N{2}, S("a = 1")}},
                      FaultCase{"LineWithoutDelimiter", "[s]\na = 1\njunk  \n", "s",
                                FailureKind::kMalformedLine, Args{N{3}, S("junk")}},
                      FaultCase{"EmptyKey", "[s]\n  = 1\n", "s", FailureKind::kMalformedLine,
                                Args{N{2}, S("= 1")}},
                      FaultCase{"TextAfterHeader", "[s]\n[t] x\n", "s", FailureKind::kMalformedLine,
                                Args{N{2}, S("[t] x")}},
                      FaultCase{"EmptyBrackets", "[]\n", "s", FailureKind::kMalformedLine,
                                Args{N{1}, S("[]")}},
                      FaultCase{"LinesCountedOncePerEnding", "[s]\r\n\r\rjunk", "s",
                                FailureKind::kMalformedLine, Args{N{4}, S("junk")}},
                      FaultCase{"DuplicateSection", "[s]\n[t]\n[s]\n", "s",
                                FailureKind::kDuplicateSection, Args{S("s"), N{3}}},
                      FaultCase{"DuplicateDefault", "[DEFAULT]\n[DEFAULT]\n", "s",
                                FailureKind::kDuplicateSection, Args{S("DEFAULT"), N{2}}},
                      FaultCase{"DuplicateOptionAfterFolding", "[s]\nName = a\nNAME = b\n", "s",
                                FailureKind::kDuplicateOption, Args{S("s"), S("name"), N{3}}},
                      FaultCase{"SectionNameIsCaseSensitive", "[Process]\nname = x\n", "process",
                                FailureKind::kMissingSection, Args{S("process")}},
                      FaultCase{"LonePercent", "[s]\na = 100%\n", "s", FailureKind::kBadPercent,
                                Args{S("s"), S("a"), S("100%")}},
                      FaultCase{"ReferenceOfWrongType", "[s]\nb = 1\na = %(b)d\n", "s",
                                FailureKind::kBadPercent, Args{S("s"), S("a"), S("%(b)d")}},
                      FaultCase{"UnclosedReference", "[s]\nb = 1\na = %(b\n", "s",
                                FailureKind::kBadPercent, Args{S("s"), S("a"), S("%(b")}},
                      FaultCase{"EmptyReference", "[s]\na = %()s\n", "s", FailureKind::kBadPercent,
                                Args{S("s"), S("a"), S("%()s")}},
                      FaultCase{"FaultNamedWhereItIsWritten", "[s]\na = %(b)s\nb = 5%\n", "s",
                                FailureKind::kBadPercent, Args{S("s"), S("b"), S("5%")}},
                      FaultCase{"BadDefaultFailsEverySection", "[DEFAULT]\nx = 5%\n[s]\n", "s",
                                FailureKind::kBadPercent, Args{S("s"), S("x"), S("5%")}},
                      FaultCase{"MissingReference", "[s]\na = %(Nope)s\n", "s",
                                FailureKind::kMissingReference, Args{S("s"), S("a"), S("Nope")}},
                      FaultCase{"NoReferenceIntoOtherSections", "[s]\nx = 1\n[t]\na = %(x)s\n", "t",
                                FailureKind::kMissingReference, Args{S("t"), S("a"), S("x")}},
                      FaultCase{"SelfReference", "[s]\na = %(a)s\n", "s",
                                FailureKind::kReferenceCycle, Args{S("s"), S("a")}},
                      FaultCase{"CycleThroughDefault", "[DEFAULT]\nb = x%(a)s\n[s]\na = %(b)s\n",
                                "s", FailureKind::kReferenceCycle, Args{S("s"), S("a")}}),
    [](const auto& test) { return std::string(test.param.name); });

// Names keep their case and order of appearance. [DEFAULT] is not counted as a section, although a
// table can be built for it.
TEST(IniFileTest, ListsSectionsInFileOrderWithoutDefault) {
  const IniFile ini = IniFile::parse("[b]\n[DEFAULT]\n[a]\n[B]\n");
  EXPECT_EQ(ini.sections(), (std::vector<std::string>{"b", "a", "B"}));
  EXPECT_TRUE(ini.has_section("a"));
  EXPECT_FALSE(ini.has_section("A"));
  EXPECT_FALSE(ini.has_section("DEFAULT"));
}

// Text without sections is no fault in itself; a missing section fails only when its table is
// asked for.
TEST(IniFileTest, EmptyTextHasNoSections) { EXPECT_TRUE(IniFile::parse("").sections().empty()); }

// Section [s] with options o0 .. o<count-1>, each referring to the next; the last one
// refers to o0 when `cycle`, else holds "end".
std::string reference_chain(int count, bool cycle) {
  // With count 3 and no cycle the options are o0 = %(o1)s, o1 = %(o2)s and o2 = end. A chain of
  // count options thus holds count - 1 references, or count with the cycle.
  std::string text = "[s]\n";
  for (int i = 0; i < count; ++i) {
    text += "o" + std::to_string(i) + " = ";
    text += i + 1 < count ? "%(o" + std::to_string(i + 1) + ")s\n"
                          : (cycle ? std::string("%(o0)s\n") : std::string("end\n"));
  }
  return text;
}

// 65 options make 64 references from o0 to "end", the most that is followed; 66 options make 65
// and fail.
TEST(IniReferenceLimitTest, FollowsSixtyFourReferencesButNotSixtyFive) {
  EXPECT_EQ(IniFile::parse(reference_chain(65, false)).table("s").at("o0"), "end");
  try {
    IniFile::parse(reference_chain(66, false)).table("s");
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.kind(), FailureKind::kReferenceChainTooLong);
    // Names the option the chain starts from, not the one at which the limit was reached.
    EXPECT_EQ(failure.arguments(), "('s', 'o0')");
  }
}

// The kind is the chain limit and not a cycle, because following stops long before the chain comes
// back to o0. One nested call for each of 100000 references could use up the stack, so the limit
// has to act while the chain is followed, not after it.
TEST(IniReferenceLimitTest, LongCycleFailsWithoutExhaustingTheStack) {
  try {
    IniFile::parse(reference_chain(100000, true)).table("s");
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.kind(), FailureKind::kReferenceChainTooLong);
  }
}

// Each option repeats the next one `fan_out` times, `levels` deep, ending in `last`.
std::string fan_out_chain(int levels, int fan_out, const std::string& last) {
  // With 2 levels, a fan-out of 3 and "x" at the end, o0 repeats o1 three times, o1 repeats o2
  // three times and o2 is x. Resolved, o0 holds 3^2 = 9 copies of x; in general it holds
  // fan_out^levels copies of last.
  std::string text = "[s]\n";
  for (int i = 0; i < levels; ++i) {
    text += "o" + std::to_string(i) + " = ";
    for (int k = 0; k < fan_out; ++k) text += "%(o" + std::to_string(i + 1) + ")s";
    text += "\n";
  }
  return text + "o" + std::to_string(levels) + " = " + last + "\n";
}

TEST(IniReferenceLimitTest, RepeatedReferencesAreWorkedOutOnce) {
  // Followed naively this would take 50^40 steps.
  const Settings table = IniFile::parse(fan_out_chain(40, 50, "")).table("s");
  // The 40 levels and the final option o40 make 41.
  EXPECT_EQ(table.size(), 41u);
  // An empty last value keeps each resolved value empty, so the bound on size cannot end the work
  // early and the test rests on each option being resolved once.
  EXPECT_EQ(table.at("o0"), "");
}

// Resolved in full, o0 would hold 2^60 copies of "xy", or 2^61 bytes. The 60 references in a row
// stay below the limit of 64, so it is the size of the text that must stop this. Remembering
// resolved options does not help here, since the results themselves double at each level.
TEST(IniReferenceLimitTest, ExponentialExpansionFails) {
  try {
    IniFile::parse(fan_out_chain(60, 2, "xy")).table("s");
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.kind(), FailureKind::kExpansionTooLarge);
  }
}

}  // namespace
}  // namespace corvane
