// The Linux process services where their behaviour is our own choice: how an exited
// process shows, and how listings fit the caller's room.
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <string>

#include "Vellox/Vellox.h"
#include "Vellox/unique_fd.h"
#include "standin.h"

namespace vellox::os {
namespace {

using corvane::testing::Standin;

TEST(ProcessExists, AnExitedProcessIsAbsentReapedOrNot) {
  Standin standin;
  const auto pid = static_cast<ProcessId>(standin.pid());
  EXPECT_TRUE(ProcessExists(pid));

  // The killed child stays a zombie until its parent waits for it, and a zombie keeps its /proc
  // entry. So the entry alone cannot decide the answer; the next assertion proves that this state
  // was really reached.
  standin.kill_only();
  ASSERT_TRUE(std::filesystem::exists("/proc/" + std::to_string(pid))) << "not a zombie";
  EXPECT_FALSE(ProcessExists(pid));

  standin.stop();
  EXPECT_FALSE(ProcessExists(pid));
}

// enumerate_processes adds an id 0 for the room its listing left empty, so a walk over its result
// meets this id.
TEST(ProcessExists, IdZeroIsNoProcess) { EXPECT_FALSE(ProcessExists(0)); }

TEST(OpenProcess, IdZeroCannotBeOpened) {
  EXPECT_FALSE(OpenProcess(PROCESS_QUERY_INFORMATION, false, 0));
}

TEST(EnumProcesses, ListsRunningProcesses) {
  const Standin standin;
  const std::vector<ProcessId> ids = Vellox::enumerate_processes();

  EXPECT_NE(std::find(ids.begin(), ids.end(), static_cast<ProcessId>(::getpid())), ids.end());
  EXPECT_NE(std::find(ids.begin(), ids.end(), static_cast<ProcessId>(standin.pid())), ids.end());
}

TEST(GetProcessImageFileNameA, CutsThePathToTheBuffer) {
  const ProcessHandle self = OpenProcess(PROCESS_QUERY_INFORMATION, false, ::getpid());
  const std::string path = std::filesystem::read_symlink("/proc/self/exe").string();
  std::array<char, MAX_PATH> buffer{};

  ASSERT_EQ(GetProcessImageFileNameA(self, buffer.data(), MAX_PATH), path.size());
  EXPECT_EQ(buffer.data(), path);

  // Filled with 'x' so that the terminator must come from the call: room for 5 means 4 characters
  // and a NUL, and without that NUL the string below would run on into the x's.
  buffer.fill('x');
  EXPECT_EQ(GetProcessImageFileNameA(self, buffer.data(), 5), 4u);
  EXPECT_EQ(std::string(buffer.data()), path.substr(0, 4));
}

TEST(EnumProcessModules, FillsOnlyTheRoomGivenAndReportsTheRoomNeeded) {
  const ProcessHandle self =
      OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, false, ::getpid());
  // 0xAAAA marks the slot outside the room given, so a write past that room shows.
  std::array<Address, 2> modules{0, 0xAAAA};
  std::uint32_t needed = 0;

  ASSERT_TRUE(EnumProcessModules(self, modules.data(), sizeof(Address), &needed));
  EXPECT_NE(modules[0], 0u);
  EXPECT_EQ(modules[1], 0xAAAAu);
  EXPECT_GT(needed, sizeof(Address)) << "the C library and the loader are modules too";
}

// The load address of this test program, taken from the first line of its maps that
// names its executable.
Address own_executable_base() {
  const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    // stoull stops at the '-' of the address range, so "7f10a000-7f10b000 r--p" gives 0x7f10a000.
    // Without a match the function returns 0, which the caller's lower bound rejects.
    if (line.ends_with(" " + exe)) return std::stoull(line, nullptr, 16);
  }
  return 0;
}

TEST(EnumProcessModules, PutsTheExecutableFirstEvenWithAFileMappedBelowIt) {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const Address executable = own_executable_base();
  ASSERT_GT(executable, 0x10000000u);
  const UniqueFd file(::memfd_create("below-the-executable", MFD_CLOEXEC));
  ASSERT_EQ(::ftruncate(file.get(), static_cast<off_t>(page)), 0);
  // MAP_FIXED_NOREPLACE fails if the range is taken instead of replacing what is there. The maps
  // file is ordered by rising address, so this mapping comes before the executable in it.
  void* low = ::mmap(reinterpret_cast<void*>(0x10000000), page, PROT_READ,
                     MAP_SHARED | MAP_FIXED_NOREPLACE, file.get(), 0);
  ASSERT_NE(low, MAP_FAILED);
  const ProcessHandle self =
      OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, false, ::getpid());
  std::array<Address, MAX_PATH> modules{};
  std::uint32_t needed = 0;

  // Kept in a variable so that munmap runs before a failed assertion can leave the test.
  const bool listed = EnumProcessModules(self, modules.data(), sizeof(modules), &needed);
  ::munmap(low, page);

  ASSERT_TRUE(listed);
  EXPECT_EQ(modules[0], executable);
  EXPECT_NE(std::find(modules.begin(), modules.end(), reinterpret_cast<Address>(low)),
            modules.end());
}

}  // namespace
}  // namespace vellox::os
