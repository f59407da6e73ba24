// The platform layer's reads and writes that say how much they did, on every system,
// against the stand-in emulator.
#include "Vellox/platform.h"

#include <gtest/gtest.h>

#include <string>

#include "Vellox/Vellox.h"
#include "opened_process.h"
#include "opened_standin.h"
#include "standin.h"

namespace vellox {
namespace {

using corvane::testing::Standin;

// A read stops at the first byte it cannot read and says how many came before it.
TEST_F(OpenedStandin, ReadUpToStopsAtTheFirstUnreadableByte) {
  const Address end = standin.memory_base() + corvane::testing::Standin::kMemorySize;
  ASSERT_TRUE(standin.write_memory(end - 2, {0x11, 0x22}));
  Bytes buffer(4, 0);

  ASSERT_EQ(os::ReadUpTo(process.handle, end - 2, buffer), 2u);
  EXPECT_EQ(buffer[0], 0x11);
  EXPECT_EQ(buffer[1], 0x22);
  EXPECT_EQ(os::ReadUpTo(process.handle, end, buffer), 0u);
  EXPECT_EQ(os::ReadUpTo(process.handle, end - 2, {}), 0u) << "an empty buffer";
  EXPECT_EQ(os::ReadUpTo({}, end - 2, buffer), 0u) << "an empty handle";
}

class WriteUpToInto : public ::testing::TestWithParam<corvane::testing::PageAfter> {};

// The write refuses a page the process cannot write at that moment, however the system
// could reach it: the bytes before that page land and are counted, none on or after it.
TEST_P(WriteUpToInto, StopsAtAPageTheProcessCannotWrite) {
  Standin standin({.page_after = GetParam()});
  const Process process = opened(standin.pid());
  const Address page = standin.memory_base() + Standin::kMemorySize;
  const Bytes before = standin.read_memory(page, 4096);
  const Bytes name(8, 'x');

  EXPECT_EQ(os::WriteUpTo(process.handle, page + 100, name), 0u);
  EXPECT_EQ(os::WriteUpTo(process.handle, page - 4, name), 4u);
  EXPECT_EQ(os::WriteUpTo(process.handle, page - 4, {}), 0u) << "no bytes";

  EXPECT_EQ(standin.read_memory(page - 4, 4), Bytes(4, 'x'));
  EXPECT_EQ(standin.read_memory(page, 4096), before);
}

INSTANTIATE_TEST_SUITE_P(Pages, WriteUpToInto, ::testing::ValuesIn(Standin::page_kinds()),
                         [](const auto& test) { return std::string(to_string(test.param)); });

}  // namespace
}  // namespace vellox
