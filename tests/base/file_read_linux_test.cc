// Reading corvane.ini's bytes on Linux: only regular files, only up to the size limit, and never
// waiting on a FIFO or device. Each read runs in a bounded child so that a regression
// fails the test instead of hanging it or exhausting memory.
#include "base/file_read.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "bounded_child.h"
#include "temp_dir.h"

namespace corvane {
namespace {

using testing::ChildLimits;
using testing::ChildResult;
using testing::run_in_child;
using testing::TempDir;

constexpr std::size_t kMiB = std::size_t{1} << 20;

// Bounds for reads that must finish at once and never hold more than the limit.
ChildLimits read_limits() {
  ChildLimits limits;
  limits.timeout = std::chrono::seconds(10);
  limits.extra_address_space = 256 * kMiB;
  return limits;
}

// "bytes:<size>:<first 16 bytes>" or "problem:<text>".
std::string outcome(const FileRead& read) {
  if (read.bytes) {
    return "bytes:" + std::to_string(read.bytes->size()) + ":" + read.bytes->substr(0, 16);
  }
  return "problem:" + read.problem;
}

struct ReadCase {
  const char* name;
  // Makes the path to read inside `dir`.
  std::function<std::filesystem::path(const TempDir& dir)> make;
  std::size_t limit;
  std::string expected;
};

std::filesystem::path sparse_file(const TempDir& dir, std::size_t size) {
  auto path = dir.write("sparse.ini", "");
  std::filesystem::resize_file(path, size);
  return path;
}

class ReadRegularFileTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadRegularFileTest, ReadsOrSaysWhy) {
  const TempDir dir;
  const std::filesystem::path path = GetParam().make(dir);
  const std::size_t limit = GetParam().limit;
  const ChildResult result =
      run_in_child([&] { return outcome(read_regular_file(path, limit)); }, read_limits());
  EXPECT_EQ(result.output, GetParam().expected) << result.ending;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ReadRegularFileTest,
    ::testing::Values(
        ReadCase{"RegularFile", [](const TempDir& d) { return d.write("a.ini", "[process]\n"); },
                 kMaxConfigBytes, "bytes:10:[process]\n"},
        ReadCase{"EmptyFile", [](const TempDir& d) { return d.write("a.ini", ""); },
                 kMaxConfigBytes, "bytes:0:"},
        ReadCase{"Missing", [](const TempDir& d) { return d.path() / "none.ini"; }, kMaxConfigBytes,
                 "problem:cannot open: No such file or directory"},
        ReadCase{"Directory", [](const TempDir& d) { return d.path(); }, kMaxConfigBytes,
                 "problem:not a regular file (directory)"},
        ReadCase{"Fifo",
                 [](const TempDir& d) {
                   auto path = d.path() / "fifo.ini";
                   if (mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
                   return path;
                 },
                 kMaxConfigBytes, "problem:not a regular file (FIFO)"},
        ReadCase{"EndlessDevice", [](const TempDir&) { return std::filesystem::path("/dev/zero"); },
                 kMaxConfigBytes, "problem:not a regular file (character device)"},
        ReadCase{"AtTheLimit", [](const TempDir& d) { return sparse_file(d, kMaxConfigBytes); },
                 kMaxConfigBytes, "bytes:16777216:" + std::string(16, '\0')},
        ReadCase{"JustOverTheLimit",
                 [](const TempDir& d) { return sparse_file(d, kMaxConfigBytes + 1); },
                 kMaxConfigBytes, "problem:larger than 16 MiB"},
        // Files in /proc report size 0: the limit must hold while reading, not only by size.
        ReadCase{"SizeNotKnownInAdvance",
                 [](const TempDir&) { return std::filesystem::path("/proc/self/maps"); }, 64,
                 "problem:larger than 64 bytes"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace corvane
