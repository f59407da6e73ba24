// The growth of the id array and what the result holds, over a scripted process list.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <optional>
#include <ostream>
#include <span>
#include <vector>

#include "Vellox/Vellox.h"
#include "Vellox/name_match.h"

namespace vellox {
namespace {

// Stands for the platform listing: reports `running` as far as the array has room and
// records the room of every call.
struct FakeListing {
  std::vector<ProcessId> running;
  std::vector<std::uint32_t> capacities;

  EnumProcessesFn fn() {
    return [this](std::span<ProcessId> ids) -> std::optional<std::size_t> {
      capacities.push_back(static_cast<std::uint32_t>(ids.size()));
      const std::size_t count = std::min(ids.size(), running.size());
      std::copy_n(running.begin(), count, ids.begin());
      return count;
    };
  }
};

std::vector<ProcessId> ids_from_1_to(ProcessId last) {
  std::vector<ProcessId> ids(last);
  std::iota(ids.begin(), ids.end(), 1);
  return ids;
}

std::vector<ProcessId> sorted(std::vector<ProcessId> ids) {
  std::sort(ids.begin(), ids.end());
  return ids;
}

struct GrowthCase {
  ProcessId running;
  std::vector<std::uint32_t> capacities;
};

void PrintTo(const GrowthCase& c, std::ostream* out) { *out << c.running << " running"; }

class EnumerateGrowth : public ::testing::TestWithParam<GrowthCase> {};

TEST_P(EnumerateGrowth, AsksAgainWithDoubleRoomWhileTheArrayComesBackFull) {
  FakeListing listing{ids_from_1_to(GetParam().running), {}};

  const std::vector<ProcessId> ids = Vellox::enumerate_processes(listing.fn());

  EXPECT_EQ(listing.capacities, GetParam().capacities);
  // Every running id, plus the 0 of the slots the last call left empty.
  std::vector<ProcessId> expected = ids_from_1_to(GetParam().running);
  expected.insert(expected.begin(), 0);
  EXPECT_EQ(sorted(ids), expected);
}

INSTANTIATE_TEST_SUITE_P(Counts, EnumerateGrowth,
                         ::testing::Values(GrowthCase{0, {32}}, GrowthCase{31, {32}},
                                           GrowthCase{32, {32, 64}}, GrowthCase{33, {32, 64}},
                                           GrowthCase{64, {32, 64, 128}}));

TEST(EnumerateProcesses, ReturnsEachIdOnce) {
  FakeListing listing{{7, 3, 7, 3, 9}, {}};

  EXPECT_EQ(sorted(Vellox::enumerate_processes(listing.fn())),
            (std::vector<ProcessId>{0, 3, 7, 9}));
}

// Every listing hands its ids on through one step, so that the search, the refusal
// explanation and the survey look at processes in the same order.
struct HandedOnCase {
  std::vector<ProcessId> listed;
  std::vector<ProcessId> handed_on;
};

void PrintTo(const HandedOnCase& c, std::ostream* out) {
  *out << ::testing::PrintToString(c.listed);
}

class HandedOn : public ::testing::TestWithParam<HandedOnCase> {};

TEST_P(HandedOn, InIncreasingOrderEachOnceByBothListings) {
  std::vector<ProcessId> ids = GetParam().listed;
  sort_unique(ids);
  EXPECT_EQ(ids, GetParam().handed_on);

  FakeListing listing{GetParam().listed, {}};
  std::vector<ProcessId> expected = GetParam().handed_on;
  expected.insert(expected.begin(), 0);  // the room the listing left empty
  EXPECT_EQ(Vellox::enumerate_processes(listing.fn()), expected);
}

INSTANTIATE_TEST_SUITE_P(Listings, HandedOn,
                         ::testing::Values(HandedOnCase{{}, {}}, HandedOnCase{{3, 7, 9}, {3, 7, 9}},
                                           HandedOnCase{{9, 7, 3}, {3, 7, 9}},
                                           HandedOnCase{{7, 3, 7, 3, 9}, {3, 7, 9}},
                                           HandedOnCase{{5, 5, 5}, {5}}));

TEST(EnumerateProcesses, AFailedListingThrowsVelloxError) {
  const EnumProcessesFn failing = [](std::span<ProcessId>) -> std::optional<std::size_t> {
    return std::nullopt;
  };

  try {
    Vellox::enumerate_processes(failing);
    FAIL() << "no VelloxError";
  } catch (const VelloxError& error) {
    EXPECT_EQ(error.kind(), corvane::FailureKind::kVelloxError);
    ASSERT_EQ(error.args().size(), 1u);
  }
}

}  // namespace
}  // namespace vellox
