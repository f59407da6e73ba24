// The Vellox interface: the listing of process ids (its growth and order, over a scripted
// list), finding a process by its executable's file name on every system, and module
// listing and byte-wise memory access through an opened Process, against the stand-in
// emulator.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <numeric>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "Vellox/Vellox.h"
#include "Vellox/name_match.h"
#include "opened_process.h"
#include "opened_standin.h"
#include "standin.h"
#include "unique_name.h"

namespace vellox {
namespace {

using corvane::testing::Standin;

// Stands for the platform listing: reports `running` as far as the array has room and
// records the room of every call.
struct FakeListing {
  std::vector<ProcessId> running;
  std::vector<std::uint32_t> capacities;

  // The returned function keeps a pointer to this object, so the listing must outlive every call
  // made through it.
  EnumProcessesFn fn() {
    return [this](std::span<ProcessId> ids) -> std::optional<std::size_t> {
      capacities.push_back(static_cast<std::uint32_t>(ids.size()));
      // With 33 running and room for 32 this gives 32, the same as when exactly 32 run. A full
      // array therefore cannot show that the list is complete.
      const std::size_t count = std::min(ids.size(), running.size());
      std::copy_n(running.begin(), count, ids.begin());
      return count;
    };
  }
};

// Starting at 1 keeps 0 free to stand for an empty slot. For 0 the result is an empty list.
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
  // One 0 stands for all the empty slots: with 33 running, the 31 left over in the room of 64
  // become a single entry.
  expected.insert(expected.begin(), 0);
  EXPECT_EQ(sorted(ids), expected);
}

// The counts sit on both sides of a full array. 31 leaves one of 32 slots empty, so one call is
// enough; 32 fills them and costs a second call with 64; 64 fills both rooms and ends at 128.
INSTANTIATE_TEST_SUITE_P(Counts, EnumerateGrowth,
                         ::testing::Values(GrowthCase{0, {32}}, GrowthCase{31, {32}},
                                           GrowthCase{32, {32, 64}}, GrowthCase{33, {32, 64}},
                                           GrowthCase{64, {32, 64, 128}}));

TEST(EnumerateProcesses, ReturnsEachIdOnce) {
  FakeListing listing{{7, 3, 7, 3, 9}, {}};

  // Sorting the result leaves its order out of this check; HandedOn compares the order as well.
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
  // Compared without sorting, so the order counts: 0 is the smallest value and must come first.
  EXPECT_EQ(Vellox::enumerate_processes(listing.fn()), expected);
}

INSTANTIATE_TEST_SUITE_P(Listings, HandedOn,
                         ::testing::Values(HandedOnCase{{}, {}}, HandedOnCase{{3, 7, 9}, {3, 7, 9}},
                                           HandedOnCase{{9, 7, 3}, {3, 7, 9}},
                                           HandedOnCase{{7, 3, 7, 3, 9}, {3, 7, 9}},
                                           HandedOnCase{{5, 5, 5}, {5}}));

TEST(EnumerateProcesses, AFailedListingThrowsVelloxError) {
  // A failed listing is nullopt, not a count of 0: no ids at all is a valid answer, as the growth
  // case with 0 running shows.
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

TEST(SearchByName, SkipsAnExitedProcessThatIsNotYetReaped) {
  Standin standin({.program_name = unique("quorrix-@")});
  standin.kill_only();
  Vellox vellox;

  EXPECT_THROW(vellox.get_process_by_name(unique("quorrix-@")), VelloxError);
}

TEST_F(OpenedStandin, ListsItsExecutableFirst) {
  const std::vector<Address> modules = process.get_modules();

  // Stops the test on an empty list, where modules[0] would be undefined.
  ASSERT_FALSE(modules.empty());
  EXPECT_EQ(modules[0], standin.module_base());
  EXPECT_GT(modules.size(), 1u) << "the C library is a module too";
}

TEST_F(OpenedStandin, ReadsValuesAtTheirOffsetsFromTheModuleBase) {
  const Address module = process.get_modules().at(0);

  const Bytes pointer = process.readByte(module + standin.base_offset(), standin.pointer_size());
  Address value = 0;
  // The pointer is stored lowest byte first, so the loop runs from the last byte down: the bytes
  // 10 20 (hex) give 0x20, then 0x2010. The condition tests i before lowering it, which ends the
  // loop at 0 without wrapping, whatever the pointer's size.
  for (std::size_t i = pointer.size(); i-- > 0;) value = value << 8 | pointer[i];
  EXPECT_EQ(value, standin.memory_base());
  EXPECT_EQ(process.read(module + standin.crc1_offset()), kCrc1);
  // The same four bytes in memory order; put together lowest byte first they make 0xDEADBEEF.
  EXPECT_EQ(process.readByte(module + standin.crc1_offset(), 4), (Bytes{0xEF, 0xBE, 0xAD, 0xDE}));
}

TEST_F(OpenedStandin, WrittenBytesReachTheProcess) {
  // "Ab" as a tag stores it: each group of four bytes reversed, zero-filled to 20.
  Bytes field(corvane::Emulator::kNameSize, 0);
  // In the first group 'A' moves from index 0 to 3 and 'b' from 1 to 2, so the group's two zeros
  // come first.
  field[2] = 'b';
  field[3] = 'A';

  EXPECT_TRUE(process.writeByte(tag_entry(17), field));

  EXPECT_TRUE(standin.wait_for_tag(17, "Ab", std::chrono::seconds(5)));
  // Reads back the whole field, so the zeros after the name are checked too.
  EXPECT_EQ(process.readByte(tag_entry(17), corvane::Emulator::kNameSize), field);
}

// The stand-in's memory is followed by a page that cannot be read.
TEST_F(OpenedStandin, ReadByteReturnsOnlyTheBytesBeforeUnreadableMemory) {
  // The first address past the memory: a read of 4 bytes from end - 2 has two bytes inside and two
  // outside.
  const Address end = standin.memory_base() + corvane::testing::Standin::kMemorySize;
  ASSERT_TRUE(standin.write_memory(end - 2, {0x11, 0x22}));

  EXPECT_EQ(process.readByte(end - 2, 4), (Bytes{0x11, 0x22}));
  EXPECT_TRUE(process.readByte(end, 4).empty());
  EXPECT_EQ(process.read(end - 2), 0u) << "a value only partly readable reads as 0";
}

TEST_F(OpenedStandin, GetPointerFollowsTheChainToTheLastAddress) {
  const Address pointer_slot = standin.memory_base() + 0x10;
  const Address target = standin.memory_base() + 0x100;
  const std::size_t width = standin.pointer_size();
  Bytes stored;
  for (std::size_t i = 0; i < width; ++i)
    stored.push_back(static_cast<std::uint8_t>(target >> 8 * i));
  process.writeByte(pointer_slot, stored);
  const Address memory_pointer = standin.module_base() + standin.base_offset();

  // Without offsets nothing is read and the start address comes back. With {0x10} the pointer
  // there is read, giving the memory base, and 0x10 is added. With {0x10, 0x8} the slot at that
  // sum is read as well, giving target, and the result is the memory base + 0x108. The last
  // address itself is not read.
  EXPECT_EQ(process.get_pointer(memory_pointer, {}, width), memory_pointer);
  EXPECT_EQ(process.get_pointer(memory_pointer, {0x10}, width), pointer_slot);
  EXPECT_EQ(process.get_pointer(memory_pointer, {0x10, 0x8}, width), target + 0x8u);
}

TEST_F(OpenedStandin, AfterTheProcessEndsReadsFailAndWritesStillReportTrue) {
  const Address crc1 = standin.module_base() + standin.crc1_offset();
  const auto expect_gone = [&] {
    // The result of a write does not tell a caller that the process has gone; the empty reads and
    // module list below do.
    EXPECT_TRUE(process.writeByte(crc1, {1, 2, 3, 4}));
    EXPECT_TRUE(process.readByte(crc1, 4).empty());
    EXPECT_EQ(process.read(crc1), 0u);
    EXPECT_TRUE(process.get_modules().empty());
  };

  standin.kill_only();
  SCOPED_TRACE("exited, not yet reaped");
  expect_gone();

  standin.stop();
  // The first trace is still in scope, so a failure in this round shows both notes and one in the
  // first round only its own.
  SCOPED_TRACE("reaped");
  expect_gone();
}

TEST(OpenProcess, ThrowsForAProcessThatHasEndedReapedOrNot) {
  const auto expect_refused = [](Process& process) {
    try {
      process.open();
      FAIL() << "opened an ended process";
    } catch (const VelloxError& error) {
      EXPECT_EQ(error.args(),
                (std::vector<corvane::FailureArg>{"Unable to open process <quorrix-standin>"}));
    }
    // A refused open() must also leave the record without a handle, so that it does not look like
    // an opened process.
    EXPECT_FALSE(process.handle);
  };
  Standin standin;
  Process zombie = found(standin.pid());
  Process reaped = found(standin.pid());

  standin.kill_only();
  expect_refused(zombie);
  standin.stop();
  expect_refused(reaped);
}

TEST(OpenProcess, ThrowsWithoutTheSearchsHandle) {
  const Standin standin;
  Process process;
  process.name = "quorrix-standin";
  process.pid = standin.pid();  // an id alone is not enough: it may name another process

  // The process runs and its name and id are right, so the missing handle is the only reason left
  // to refuse.
  EXPECT_THROW(process.open(), VelloxError);
}

TEST(OpenedProcess, TellsWhenTheProcessHasExited) {
  Standin standin;
  const Process process = opened(standin.pid());
  EXPECT_TRUE(process.is_running());
  standin.kill_only();
  EXPECT_FALSE(process.is_running());
}
}  // namespace
}  // namespace vellox
