// Module listing and byte-wise memory access through an opened Process, against the
// stand-in emulator.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "Vellox/Vellox.h"
#include "Vellox/process_hold.h"
#include "emulator/emulator.h"
#include "opened_process.h"
#include "standin.h"

namespace vellox {
namespace {

using corvane::testing::Standin;
using Bytes = std::vector<std::uint8_t>;

// Four different bytes, so a read in the wrong byte order cannot pass.
constexpr std::uint32_t kCrc1 = 0xDEADBEEF;

class OpenedStandin : public ::testing::Test {
 protected:
  Address tag_entry(int index) const {
    return standin.memory_base() + standin.tags_offset() +
           static_cast<Address>(corvane::Emulator::kTagEntrySize * index);
  }

  // process is built from standin's pid, so standin must be declared first; it is also destroyed
  // last.
  Standin standin{{.crc1 = kCrc1}};
  Process process = opened(standin.pid());
};

TEST_F(OpenedStandin, ListsItsExecutableFirst) {
  const std::vector<Address> modules = process.get_modules();

  ASSERT_FALSE(modules.empty());
  EXPECT_EQ(modules[0], standin.module_base());
  EXPECT_GT(modules.size(), 1u) << "the C library is a module too";
}

TEST_F(OpenedStandin, ReadsValuesAtTheirOffsetsFromTheModuleBase) {
  const Address module = process.get_modules().at(0);

  const Bytes pointer = process.readByte(module + standin.base_offset(), standin.pointer_size());
  Address value = 0;
  // Builds the value from the last byte down, as the lowest byte is stored first: 00 10 40 00
  // becomes 0, 0x40, 0x4010 and then 0x401000.
  for (std::size_t i = pointer.size(); i-- > 0;) value = value << 8 | pointer[i];
  EXPECT_EQ(value, standin.memory_base());
  EXPECT_EQ(process.read(module + standin.crc1_offset()), kCrc1);
  EXPECT_EQ(process.readByte(module + standin.crc1_offset(), 4), (Bytes{0xEF, 0xBE, 0xAD, 0xDE}));
}

TEST_F(OpenedStandin, WrittenBytesReachTheProcess) {
  // "Ab" as a tag stores it: each group of four bytes reversed, zero-filled to 20.
  Bytes field(corvane::Emulator::kNameSize, 0);
  field[2] = 'b';
  field[3] = 'A';

  EXPECT_TRUE(process.writeByte(tag_entry(17), field));

  EXPECT_TRUE(standin.wait_for_tag(17, "Ab", std::chrono::seconds(5)));
  EXPECT_EQ(process.readByte(tag_entry(17), corvane::Emulator::kNameSize), field);
}

// The stand-in's memory is followed by a page that cannot be read.
TEST_F(OpenedStandin, ReadByteReturnsOnlyTheBytesBeforeUnreadableMemory) {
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

  // With no offsets the start comes back as it is. {0x10} reads the pointer stored there,
  // memory_base, and adds 0x10; {0x10, 0x8} then also reads the slot, which holds target, and adds
  // 0x8. The last sum is returned, not followed.
  EXPECT_EQ(process.get_pointer(memory_pointer, {}, width), memory_pointer);
  EXPECT_EQ(process.get_pointer(memory_pointer, {0x10}, width), pointer_slot);
  EXPECT_EQ(process.get_pointer(memory_pointer, {0x10, 0x8}, width), target + 0x8u);
}

TEST_F(OpenedStandin, AfterTheProcessEndsReadsFailAndWritesStillReportTrue) {
  const Address crc1 = standin.module_base() + standin.crc1_offset();
  const auto expect_gone = [&] {
    // True here does not mean that the bytes arrived; the empty read after it is what shows that
    // the process is gone.
    EXPECT_TRUE(process.writeByte(crc1, {1, 2, 3, 4}));
    EXPECT_TRUE(process.readByte(crc1, 4).empty());
    EXPECT_EQ(process.read(crc1), 0u);
    EXPECT_TRUE(process.get_modules().empty());
  };

  standin.kill_only();
  SCOPED_TRACE("exited, not yet reaped");
  expect_gone();

  standin.stop();
  // The first trace is still in scope, so a failure from here on prints both notes.
  SCOPED_TRACE("reaped");
  expect_gone();
}

// While the whole process is held, it does nothing: a name put into its tag table is
// not seen until the hold ends.
TEST_F(OpenedStandin, HeldItSeesNothingUntilLetGo) {
  Bytes field(corvane::Emulator::kNameSize, 0);
  field[3] = 'Q';
  {
    // The write below goes through while the process is held. The hold ends with this block, so
    // the wait after it watches a process that runs again.
    const ProcessHold hold(process.handle);
    ASSERT_TRUE(hold.held()) << os::DescribeError(hold.error());
    ASSERT_EQ(os::WriteUpTo(process.handle, tag_entry(18), field), field.size());
    EXPECT_FALSE(standin.wait_for_tag(18, "Q", std::chrono::milliseconds(300)));
  }
  // No second write is made: the bytes were there all along, and only the hold kept them from
  // being seen.
  EXPECT_TRUE(standin.wait_for_tag(18, "Q", std::chrono::seconds(5)));
}

// A read stops at the first byte it cannot read and says how many came before it.
TEST_F(OpenedStandin, ReadUpToStopsAtTheFirstUnreadableByte) {
  const Address end = standin.memory_base() + corvane::testing::Standin::kMemorySize;
  ASSERT_TRUE(standin.write_memory(end - 2, {0x11, 0x22}));
  Bytes buffer(4, 0);

  ASSERT_EQ(os::ReadUpTo(process.handle, end - 2, buffer), 2u);
  EXPECT_EQ(buffer[0], 0x11);
  EXPECT_EQ(buffer[1], 0x22);
  EXPECT_EQ(os::ReadUpTo(process.handle, end, buffer), 0u);
  // Two bytes can be read at this address, so a result of 0 does not by itself mean unreadable
  // memory.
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
  // Taken before the first write, so that the comparison at the end shows a change to any byte of
  // the page.
  const Bytes before = standin.read_memory(page, 4096);
  const Bytes name(8, 'x');

  EXPECT_EQ(os::WriteUpTo(process.handle, page + 100, name), 0u);
  // Four of the eight bytes lie below the page and land; the other four would start at the page
  // itself and are refused. The write above starts inside the page, so none of it can land.
  EXPECT_EQ(os::WriteUpTo(process.handle, page - 4, name), 4u);
  EXPECT_EQ(os::WriteUpTo(process.handle, page - 4, {}), 0u) << "no bytes";

  EXPECT_EQ(standin.read_memory(page - 4, 4), Bytes(4, 'x'));
  EXPECT_EQ(standin.read_memory(page, 4096), before);
}

// GoogleTest puts this text into the test names, so to_string must give each page kind a distinct
// name of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Pages, WriteUpToInto, ::testing::ValuesIn(Standin::page_kinds()),
                         [](const auto& test) { return std::string(to_string(test.param)); });

TEST(OpenProcess, ThrowsForAProcessThatHasEndedReapedOrNot) {
  const auto expect_refused = [](Process& process) {
    try {
      process.open();
      FAIL() << "opened an ended process";
    } catch (const VelloxError& error) {
      EXPECT_EQ(error.args(),
                (std::vector<corvane::FailureArg>{"Unable to open process <quorrix-standin>"}));
    }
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

  EXPECT_THROW(process.open(), VelloxError);
}

TEST(OpenedProcess, TellsWhenTheProcessHasExited) {
  Standin standin;
  const Process process = opened(standin.pid());
  EXPECT_TRUE(process.is_running());
  // Killed but not reaped: is_running() has to tell an ended process from a live one even while
  // its id is still taken.
  standin.kill_only();
  EXPECT_FALSE(process.is_running());
}

}  // namespace
}  // namespace vellox
