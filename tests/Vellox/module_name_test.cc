// Which module paths a "module" value names: a file name or the end of a path, always at
// a folder boundary, or that name with a version suffix when nothing has it exactly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Vellox/module_name.h"

namespace vellox {
namespace {

// One call to path_ends_in and the answer expected of it. `separators` is a set of characters:
// each one in it may mark a folder boundary, so "\\/" accepts both, but that does not make them
// interchangeable inside `name`.
struct PathCase {
  const char* label;
  const char* path;
  const char* name;
  const char* separators;
  bool ignore_case;
  bool named;
};

// GoogleTest finds this overload through the namespace of PathCase and prints the label in failure
// messages instead of the struct's raw bytes.
void PrintTo(const PathCase& c, std::ostream* out) { *out << c.label; }

// Empty because the cases need no shared setup; it only gives TEST_P its GetParam().
class PathEndsIn : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathEndsIn, OnlyAtAFolderBoundary) {
  const PathCase& c = GetParam();
  EXPECT_EQ(path_ends_in(c.path, c.name, c.separators, c.ignore_case), c.named);
}

// A matching tail is not enough: "/opt/bb/libcore.so" does end in "b/libcore.so", but the
// character before that tail is another 'b', not a separator. A name equal to the whole path has
// nothing before it and still counts. The empty name, which every path trivially ends in, must
// name nothing. The labels become test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Paths, PathEndsIn,
    ::testing::Values(
        PathCase{"FileName", "/opt/a/libcore.so", "libcore.so", "/", false, true},
        PathCase{"FolderAndFileName", "/opt/b/libcore.so", "b/libcore.so", "/", false, true},
        PathCase{"TheWholePath", "/opt/b/libcore.so", "/opt/b/libcore.so", "/", false, true},
        PathCase{"PartOfAFolderName", "/opt/bb/libcore.so", "b/libcore.so", "/", false, false},
        PathCase{"PartOfTheFileName", "/opt/a/xlibcore.so", "libcore.so", "/", false, false},
        PathCase{"AnotherFolder", "/opt/a/libcore.so", "b/libcore.so", "/", false, false},
        PathCase{"LongerThanThePath", "a.so", "/x/a.so", "/", false, false},
        PathCase{"Empty", "/opt/a/libcore.so", "", "/", false, false},
        PathCase{"OtherCase", "/opt/a/libcore.so", "LIBCORE.so", "/", false, false},
        PathCase{"OtherCaseIgnored", "/opt/a/libcore.so", "LIBCORE.so", "/", true, true},
        PathCase{"BackslashIsNoFolderOnLinux", "/opt/a\\libcore.so", "libcore.so", "/", false,
                 false},
        PathCase{"BackslashOnWindows", "C:\\emu\\b\\core.dll", "b\\core.dll", "\\/", false, true},
        PathCase{"SlashOnWindows", "C:\\emu\\b\\core.dll", "b/core.dll", "\\/", false, false}),
    [](const auto& test) { return std::string(test.param.label); });

// One call to match_module with its three-way result. The separator and case sensitivity are not
// part of a case, since the test fixes them at "/" and exact case.
struct MatchCase {
  const char* label;
  const char* path;
  const char* name;
  ModuleMatch match;
};

void PrintTo(const MatchCase& c, std::ostream* out) { *out << c.label; }

class MatchModule : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MatchModule, ExactOrWithAVersionSuffix) {
  const MatchCase& c = GetParam();
  EXPECT_EQ(match_module(c.path, c.name, "/", false), c.match);
}

// What remains of the path after the name decides: "libcore.so.2" against "libcore.so.2.0.1"
// leaves ".0.1", dots each followed by digits, hence kVersioned. Against "libcore.so.23" it leaves
// "3", which has no dot, hence kNone. The folder boundary still applies in front, and a name
// longer than the file's own never matches.
INSTANTIATE_TEST_SUITE_P(
    Paths, MatchModule,
    ::testing::Values(
        MatchCase{"Exact", "/usr/lib/libcore.so.2.0.1", "libcore.so.2.0.1", ModuleMatch::kExact},
        MatchCase{"Soname", "/usr/lib/libcore.so.2.0.1", "libcore.so.2", ModuleMatch::kVersioned},
        MatchCase{"SonameAndMinor", "/usr/lib/libcore.so.2.0.1", "libcore.so.2.0",
                  ModuleMatch::kVersioned},
        MatchCase{"DevelopmentName", "/usr/lib/libcore.so.2.0.1", "libcore.so",
                  ModuleMatch::kVersioned},
        MatchCase{"WithItsFolder", "/usr/lib/libcore.so.2.0.1", "lib/libcore.so.2",
                  ModuleMatch::kVersioned},
        MatchCase{"AnotherMajorVersion", "/usr/lib/libcore.so.2.0.1", "libcore.so.3",
                  ModuleMatch::kNone},
        MatchCase{"PartOfANumber", "/usr/lib/libcore.so.23", "libcore.so.2", ModuleMatch::kNone},
        MatchCase{"LettersAfterTheNumber", "/usr/lib/libcore.so.2a", "libcore.so.2",
                  ModuleMatch::kNone},
        MatchCase{"DotWithoutDigits", "/usr/lib/libcore.so.", "libcore.so", ModuleMatch::kNone},
        MatchCase{"TwoDots", "/usr/lib/libcore.so..2", "libcore.so", ModuleMatch::kNone},
        MatchCase{"PartOfTheFileName", "/usr/lib/xlibcore.so.2.0.1", "libcore.so.2",
                  ModuleMatch::kNone},
        MatchCase{"PartOfAFolderName", "/opt/bb/libcore.so.2", "b/libcore.so", ModuleMatch::kNone},
        MatchCase{"NoSuffix", "/usr/lib/libcore.so", "libcore.so.2", ModuleMatch::kNone},
        MatchCase{"Empty", "/usr/lib/libcore.so.2", "", ModuleMatch::kNone}),
    [](const auto& test) { return std::string(test.param.label); });

// Keeps order and duplicates, so comparing the result also checks how many modules were returned
// and in which order.
std::vector<std::string> paths_of(const std::vector<os::ModuleFile>& modules) {
  std::vector<std::string> paths;
  for (const os::ModuleFile& module : modules) paths.push_back(module.path);
  return paths;
}

// A file loaded by the very name counts alone; the versions beside it only when there is
// none, and then all of them, for the caller to refuse two.
TEST(ModulesNamed, AnExactMatchHidesTheVersionedOnes) {
  // The bases differ so that a result can be told apart by address alone.
  const std::vector<os::ModuleFile> loaded = {{"/usr/lib/libcore.so.2.0.1", 0x1000},
                                              {"/opt/emu/libcore.so", 0x2000},
                                              {"/opt/emu/libcore.so.1", 0x3000},
                                              {"/usr/lib/libother.so.2", 0x4000}};
  EXPECT_EQ(paths_of(modules_named(loaded, "libcore.so", "/", false)),
            std::vector<std::string>{"/opt/emu/libcore.so"});
  EXPECT_EQ(paths_of(modules_named(loaded, "libcore.so.2", "/", false)),
            std::vector<std::string>{"/usr/lib/libcore.so.2.0.1"});
  // Without the exact entry, loaded[1], both remaining versions of libcore.so come back in the
  // order of the list.
  EXPECT_EQ(paths_of(modules_named({loaded[0], loaded[2], loaded[3]}, "libcore.so", "/", false)),
            (std::vector<std::string>{"/usr/lib/libcore.so.2.0.1", "/opt/emu/libcore.so.1"}));
  // Ignoring case reaches versioned matches too: ".0.1" is left over after "LIBCORE.so.2".
  EXPECT_EQ(modules_named(loaded, "LIBCORE.so.2", "/", true).front().base, 0x1000u);
  // No match is an empty list, not an error.
  EXPECT_TRUE(modules_named(loaded, "libnone.so", "/", false).empty());
}

}  // namespace
}  // namespace vellox
