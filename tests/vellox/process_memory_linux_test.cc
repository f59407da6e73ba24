// Byte-wise reads that end where this test process's own memory stops being readable:
// a page past the end of a mapped file, which only Linux lets a test map this way.
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Vellox/Vellox.h"
#include "base/unique_fd.h"
#include "opened_process.h"

namespace vellox {

using corvane::UniqueFd;
namespace {

using Bytes = std::vector<std::uint8_t>;

// Two pages of a one-page file, mapped in this process: the second lies past the end
// of the file, so nothing can be read there, and its address stays reserved.
class MemoryEndingMidway : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(file_);
    ASSERT_EQ(::ftruncate(file_.get(), page_), 0);
    pages_ = ::mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_SHARED, file_.get(), 0);
    ASSERT_NE(pages_, MAP_FAILED);
  }
  void TearDown() override {
    if (pages_ != MAP_FAILED) ::munmap(pages_, 2 * page_);
  }

  // The address `before` bytes short of the end of the readable page.
  Address end_minus(std::size_t before) const {
    return reinterpret_cast<Address>(pages_) + static_cast<Address>(page_) - before;
  }

  const std::size_t page_ = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const UniqueFd file_{::memfd_create("vellox-test", MFD_CLOEXEC)};
  void* pages_ = MAP_FAILED;
};

TEST_F(MemoryEndingMidway, ReadByteReturnsOnlyTheReadableBytes) {
  static_cast<std::uint8_t*>(pages_)[page_ - 2] = 0x11;
  static_cast<std::uint8_t*>(pages_)[page_ - 1] = 0x22;
  const Process self = opened(::getpid());

  EXPECT_EQ(self.readByte(end_minus(2), 4), (Bytes{0x11, 0x22}));
  EXPECT_TRUE(self.readByte(end_minus(0), 4).empty());
  EXPECT_EQ(self.read(end_minus(2)), 0u) << "a value only partly readable reads as 0";
}

}  // namespace
}  // namespace vellox
