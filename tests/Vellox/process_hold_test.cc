// The hold on a whole process, against the stand-in emulator.
#include "Vellox/process_hold.h"

#include <gtest/gtest.h>

#include <chrono>

#include "Vellox/Vellox.h"
#include "opened_standin.h"

namespace vellox {
namespace {

// While the whole process is held, it does nothing: a name put into its tag table is
// not seen until the hold ends.
TEST_F(OpenedStandin, HeldItSeesNothingUntilLetGo) {
  Bytes field(corvane::Emulator::kNameSize, 0);
  field[3] = 'Q';
  {
    const ProcessHold hold(process.handle);
    ASSERT_TRUE(hold.held()) << os::DescribeError(hold.error());
    ASSERT_EQ(os::WriteUpTo(process.handle, tag_entry(18), field), field.size());
    EXPECT_FALSE(standin.wait_for_tag(18, "Q", std::chrono::milliseconds(300)));
  }
  EXPECT_TRUE(standin.wait_for_tag(18, "Q", std::chrono::seconds(5)));
}

}  // namespace
}  // namespace vellox
