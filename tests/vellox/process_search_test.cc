// Finding a running process by its executable's file name, on every system.
#include <gtest/gtest.h>

#include "Vellox/Vellox.h"
#include "standin.h"
#include "unique_name.h"

namespace vellox {
namespace {

using corvane::testing::Standin;

TEST(SearchByName, SkipsAnExitedProcessThatIsNotYetReaped) {
  Standin standin({.program_name = unique("quorrix-@")});
  standin.kill_only();
  Vellox vellox;

  EXPECT_THROW(vellox.get_process_by_name(unique("quorrix-@")), VelloxError);
}

}  // namespace
}  // namespace vellox
