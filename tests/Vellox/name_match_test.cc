// The one listing of process ids that the search, the refusal explanation and the survey
// share.
#include "Vellox/name_match.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "Vellox/Vellox.h"

namespace vellox {
namespace {

TEST(ListProcessesOnce, HandsOnEveryRunningIdOnceInIncreasingOrder) {
  const std::vector<ProcessId> ids = list_processes_once();

  EXPECT_TRUE(std::adjacent_find(ids.begin(), ids.end(), std::greater_equal<>()) == ids.end());
  EXPECT_TRUE(std::binary_search(ids.begin(), ids.end(), os::CurrentProcessId()));
}

}  // namespace
}  // namespace vellox
