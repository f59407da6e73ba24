// The Windows process services against processes that need no stand-in emulator: this
// test program itself and a sleeping copy of it.
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "Vellox/Vellox.h"
#include "Vellox/platform.h"
#include "Vellox/platform_win.h"
#include "Vellox/refusal.h"
#include "own_executable_win.h"

namespace vellox::os {
namespace {

constexpr AccessRights kMemory = kQueryInformation | kVmOperation | kVmRead | kVmWrite;

// The child of SleepingCopy: runs only when asked for by name.
TEST(SleepingCopy, DISABLED_SleepsUntilKilled) { ::Sleep(60'000); }

// A copy of this test program that only sleeps, killed at the end of the test.
class SleepingCopy {
 public:
  SleepingCopy() {
    std::wstring command = L"\"" + own_executable().wstring() +
                           L"\" --gtest_also_run_disabled_tests "
                           L"--gtest_filter=SleepingCopy.DISABLED_SleepsUntilKilled";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    started_ = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                nullptr, &startup, &info) != 0;
    if (!started_) return;
    process_.reset(info.hProcess);
    UniqueHandle thread(info.hThread);
    pid_ = info.dwProcessId;
  }
  SleepingCopy(const SleepingCopy&) = delete;
  SleepingCopy& operator=(const SleepingCopy&) = delete;
  ~SleepingCopy() { kill(); }

  bool started() const { return started_; }
  ProcessId pid() const { return pid_; }

  // Ends the copy and waits until it has exited.
  void kill() {
    if (!process_) return;
    ::TerminateProcess(process_.get(), 1);
    ::WaitForSingleObject(process_.get(), INFINITE);
    process_.reset();
  }

 private:
  bool started_ = false;
  UniqueHandle process_;
  ProcessId pid_ = 0;
};

TEST(QueryProcessImagePath, EndsInTheExecutablesFileName) {
  const ProcessHandle self = OpenProcessById(kQueryInformation, ::GetCurrentProcessId());
  ASSERT_TRUE(self);

  const std::optional<std::string> path = QueryProcessImagePath(self);

  ASSERT_TRUE(path);
  EXPECT_TRUE(path->ends_with("\\" + own_executable().filename().string())) << *path;
}

TEST(OpenProcessAgain, AnEmptyHandleGivesNone) { EXPECT_FALSE(OpenProcessAgain({}, kMemory)); }

// The one thing that tells a closed emulator: an exited process is not running although
// its handles are still held, and cannot be opened again through them.
TEST(ProcessIsRunning, AnExitedProcessIsNotRunningWhileItsHandleIsHeld) {
  SleepingCopy copy;
  ASSERT_TRUE(copy.started()) << "CreateProcessW failed: " << ::GetLastError();
  const ProcessHandle query = OpenProcessById(kQueryInformation, copy.pid());
  ASSERT_TRUE(query);
  const ProcessHandle memory = OpenProcessAgain(query, kMemory | kSynchronize);
  ASSERT_TRUE(memory);
  EXPECT_TRUE(ProcessIsRunning(memory));

  copy.kill();

  EXPECT_FALSE(ProcessIsRunning(memory));
  EXPECT_FALSE(OpenProcessAgain(query, kMemory | kSynchronize));
  EXPECT_FALSE(OpenProcessAgain(query, kMemory)) << "without the right to wait";
}

TEST(ProcessIsRunning, AHandleWithoutTheRightToWaitCannotTell) {
  const ProcessHandle query = OpenProcessById(kQueryInformation, ::GetCurrentProcessId());
  EXPECT_FALSE(ProcessIsRunning(query));
  EXPECT_FALSE(ProcessIsRunning({}));
}

// Windows never maps the lowest 64 KiB of a process, and Wine does not either.
constexpr Address kUnmapped = 0x1000;

TEST(ReadUpTo, MovesNothingWhereNothingIsMapped) {
  const ProcessHandle self = OpenProcessById(kMemory, ::GetCurrentProcessId());
  std::uint8_t byte = 0;
  const std::span<std::uint8_t> one(&byte, 1);

  EXPECT_EQ(ReadUpTo(self, kUnmapped, one), 0u);
  EXPECT_EQ(WriteUpTo(self, kUnmapped, one), 0u);
  EXPECT_EQ(ReadUpTo({}, address_of(&byte), one), 0u) << "an empty handle";
  EXPECT_EQ(WriteUpTo({}, address_of(&byte), one), 0u) << "an empty handle";
  EXPECT_EQ(ReadUpTo(self, address_of(&byte), {}), 0u) << "an empty buffer";
}

bool running_under_wine() {
  return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// A range that runs past the readable part moves up to its end and says how much moved,
// though the system's calls fail as a whole there; readByte keeps the readable bytes.
TEST(ReadUpTo, StopsAtTheFirstUnreadableByte) {
  if (running_under_wine()) {
    // Wine reads reserved and no-access pages of its own mappings as if they were readable.
    GTEST_SKIP() << "Wine reads reserved memory";
  }
  SYSTEM_INFO system{};
  ::GetSystemInfo(&system);
  const std::size_t page = system.dwPageSize;
  // Two pages reserved, the first committed: the second is unreadable.
  auto* pages =
      static_cast<std::uint8_t*>(::VirtualAlloc(nullptr, 2 * page, MEM_RESERVE, PAGE_NOACCESS));
  ASSERT_NE(pages, nullptr);
  ASSERT_NE(::VirtualAlloc(pages, page, MEM_COMMIT, PAGE_READWRITE), nullptr);
  pages[page - 2] = 0x5A;
  pages[page - 1] = 0xA5;
  const ProcessHandle self = OpenProcessById(kMemory, ::GetCurrentProcessId());
  std::array<std::uint8_t, 4> buffer = {};

  EXPECT_EQ(ReadUpTo(self, address_of(pages + page - 2), buffer), 2u);
  EXPECT_EQ(buffer[0], 0x5A);
  EXPECT_EQ(buffer[1], 0xA5);
  const std::array<std::uint8_t, 4> written = {1, 2, 3, 4};
  EXPECT_EQ(WriteUpTo(self, address_of(pages + page - 2), written), 2u);
  EXPECT_EQ(pages[page - 2], 1);
  EXPECT_EQ(pages[page - 1], 2);
  pages[page - 2] = 0x5A;
  pages[page - 1] = 0xA5;

  Vellox vellox;
  Process& process = vellox.get_process_by_name(own_executable().filename().string());
  process.open();
  EXPECT_EQ(process.readByte(address_of(pages + page - 2), 4),
            (std::vector<std::uint8_t>{0x5A, 0xA5}));

  ::VirtualFree(pages, 0, MEM_RELEASE);
}

// A program Corvane starts must not inherit a way into the emulator's memory, through
// either way of opening a process.
TEST(OpenProcessById, HandlesAreNeverInheritable) {
  const ProcessHandle query = OpenProcessById(kQueryInformation, ::GetCurrentProcessId());
  ASSERT_TRUE(query);
  const ProcessHandle again = OpenProcessAgain(query, kMemory | kSynchronize);
  ASSERT_TRUE(again);

  for (const ProcessHandle* handle : {&query, &again}) {
    DWORD flags = 0;
    ASSERT_TRUE(::GetHandleInformation(handle->native()->handle.get(), &flags));
    EXPECT_EQ(flags & HANDLE_FLAG_INHERIT, 0u);
  }
}

TEST(OpenProcessById, IdZeroCannotBeOpened) { EXPECT_FALSE(OpenProcessById(kQueryInformation, 0)); }

// What explains a refused access, shown on this process, whose name and user are known.
TEST(RefusalDiagnosis, NamesTheExecutableAndTheUserAndDescribesErrors) {
  std::wstring user(256, L'\0');
  auto size = static_cast<DWORD>(user.size());
  ASSERT_TRUE(::GetUserNameW(user.data(), &size));
  user.resize(size - 1);  // without the end mark

  // As when the whole path was refused.
  EXPECT_EQ(GuessProcessFileName(::GetCurrentProcessId(), ERROR_ACCESS_DENIED),
            own_executable().filename().string());
  const std::string owner = ProcessOwner(::GetCurrentProcessId());
  EXPECT_TRUE(owner.ends_with("\\" + std::filesystem::path(user).string())) << owner;

  const std::string access_denied = DescribeError(ERROR_ACCESS_DENIED);
  EXPECT_FALSE(access_denied.empty());
  EXPECT_EQ(access_denied.find_first_of("\r\n"), std::string::npos) << access_denied;
  EXPECT_FALSE(access_denied.ends_with('.')) << "the callers add their own punctuation";

  EXPECT_TRUE(vellox::find_refused(own_executable().filename().string()).empty())
      << "this process may open itself";
}

// As Windows tells file names apart: every letter folded, not only ASCII ones.
TEST(EqualIgnoringCase, FoldsLettersAsWindowsDoes) {
  EXPECT_TRUE(EqualIgnoringCase("Quorrix.EXE", "quorrix.exe"));
  EXPECT_TRUE(EqualIgnoringCase("\xC3\x89mu.exe", "\xC3\xA9MU.exe")) << "\u00C9mu, \u00E9MU";
  EXPECT_FALSE(EqualIgnoringCase("quorrix", "quorrix.exe"));
  EXPECT_FALSE(EqualIgnoringCase("\xFF", "\xFE")) << "both would widen to U+FFFD";
}

}  // namespace
}  // namespace vellox::os
