// The directory of the running executable.
#include "base/exe_dir.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(ExeDirTest, IsTheAbsoluteDirectoryHoldingThisTestProgram) {
  const std::filesystem::path dir = executable_directory();
  EXPECT_TRUE(dir.is_absolute());
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / CORVANE_TEST_PROGRAM_NAME)) << dir;
}

}  // namespace
}  // namespace corvane
