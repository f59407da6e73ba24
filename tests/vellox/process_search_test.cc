// Finding a running process by its executable's file name, on every system.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "Vellox/Vellox.h"
#include "Vellox/name_match.h"
#include "standin.h"
#include "unique_name.h"

namespace vellox {
namespace {

using corvane::testing::Standin;

TEST(SearchByName, SkipsAnExitedProcessThatIsNotYetReaped) {
  Standin standin({.program_name = unique("quorrix-@")});
  // standin is destroyed only when the test body ends, so the search below runs before its
  // destructor.
  standin.kill_only();
  Vellox vellox;

  EXPECT_THROW(vellox.get_process_by_name(unique("quorrix-@")), VelloxError);
}

TEST(ListProcessesOnce, HandsOnEveryRunningIdOnceInIncreasingOrder) {
  const std::vector<ProcessId> ids = list_processes_once();

  // Looks for neighbours whose left id is not below the right one, such as 7, 7; finding none
  // proves strict increase and no duplicates.
  EXPECT_TRUE(std::adjacent_find(ids.begin(), ids.end(), std::greater_equal<>()) == ids.end());
  // Binary search relies on the order checked just above.
  EXPECT_TRUE(std::binary_search(ids.begin(), ids.end(), os::CurrentProcessId()));
}

}  // namespace
}  // namespace vellox
