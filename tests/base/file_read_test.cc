// How the file reader words a size in what it says about a file too large.
#include "base/file_read.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace corvane {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

TEST(DescribeSizeTest, UsesWholeUnitsOnly) {
  EXPECT_EQ(describe_size(16 * kMiB), "16 MiB");
  EXPECT_EQ(describe_size(2048), "2 KiB");
  EXPECT_EQ(describe_size(1025), "1025 bytes");
  EXPECT_EQ(describe_size(1), "1 byte");
  EXPECT_EQ(describe_size(0), "0 bytes");
}

}  // namespace
}  // namespace corvane
