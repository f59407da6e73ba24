// Reading corvane.ini's bytes on Windows: only regular files, only up to the size limit.
#include "base/file_read.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "temp_dir.h"

namespace corvane {
namespace {

using testing::TempDir;

struct ReadCase {
  const char* name;
  std::function<std::filesystem::path(const TempDir& dir)> make;
  std::size_t limit;
  std::string expected;  // "bytes:<content>" or the start of "problem:<text>"
};

class ReadRegularFileWinTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadRegularFileWinTest, ReadsOrSaysWhy) {
  const TempDir dir;
  const ReadCase& c = GetParam();
  const FileRead read = read_regular_file(c.make(dir), c.limit);
  const std::string got = read.bytes ? "bytes:" + *read.bytes : "problem:" + read.problem;
  EXPECT_TRUE(got.starts_with(c.expected)) << got;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ReadRegularFileWinTest,
    ::testing::Values(
        ReadCase{"RegularFile", [](const TempDir& d) { return d.write("a.ini", "[process]\n"); },
                 kMaxConfigBytes, "bytes:[process]\n"},
        ReadCase{"AtTheLimit", [](const TempDir& d) { return d.write("a.ini", "12345678"); }, 8,
                 "bytes:12345678"},
        ReadCase{"JustOverTheLimit", [](const TempDir& d) { return d.write("a.ini", "123456789"); },
                 8, "problem:larger than 8 bytes"},
        ReadCase{"Missing", [](const TempDir& d) { return d.path() / "none.ini"; }, kMaxConfigBytes,
                 "problem:cannot open: "},
        // Said as it is, not as a refused open, which would send one looking at rights.
        ReadCase{"Directory", [](const TempDir& d) { return d.path(); }, kMaxConfigBytes,
                 "problem:not a regular file (directory)"},
        ReadCase{"ConsoleDevice", [](const TempDir&) { return std::filesystem::path("NUL"); },
                 kMaxConfigBytes, "problem:not a regular file ("}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace corvane
