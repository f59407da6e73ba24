// Which module paths a "module" value names: a file name or the end of a path, always at
// a folder boundary.
#include <gtest/gtest.h>

#include <string>

#include "Vellox/module_name.h"

namespace vellox {
namespace {

struct PathCase {
  const char* label;
  const char* path;
  const char* name;
  const char* separators;
  bool ignore_case;
  bool named;
};

void PrintTo(const PathCase& c, std::ostream* out) { *out << c.label; }

class PathEndsIn : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathEndsIn, OnlyAtAFolderBoundary) {
  const PathCase& c = GetParam();
  EXPECT_EQ(path_ends_in(c.path, c.name, c.separators, c.ignore_case), c.named);
}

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

}  // namespace
}  // namespace vellox
