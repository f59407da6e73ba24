// The Linux process services where their behaviour is our own choice: how an exited
// process shows, how listings fit the caller's room, and that a handle never reaches a
// process that took over its id.
#include <fcntl.h>
#include <linux/userfaultfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "Vellox/Vellox.h"
#include "Vellox/bounded_copy_linux.h"
#include "Vellox/protection_keys_linux.h"
#include "base/unique_fd.h"
#include "pid_namespace.h"
#include "pid_reuse_linux.h"
#include "standin.h"
#include "versioned_library.h"

namespace vellox::os {

using corvane::UniqueFd;
namespace {

using corvane::testing::NamespaceRun;
using corvane::testing::run_in_pid_namespace;
using corvane::testing::Standin;

// A query handle answers from the "stat" file, a handle opened again from a pidfd: both
// must see the exit, before and after the reaping. The handle opened again with the read
// right also knows its image's random bytes, which RunsOpenedImage reads in place of
// asking whether the process runs: it must see the exit as well.
class ProcessIsRunningThrough : public ::testing::TestWithParam<bool> {};

TEST_P(ProcessIsRunningThrough, AnExitedProcessIsNotRunningReapedOrNot) {
  Standin standin;
  ProcessHandle query = OpenProcessById(kQueryInformation, static_cast<ProcessId>(standin.pid()));
  const ProcessHandle handle =
      GetParam() ? OpenProcessAgain(query, kQueryInformation | kVmRead | kSynchronize)
                 : std::move(query);
  ASSERT_TRUE(handle);
  EXPECT_TRUE(ProcessIsRunning(handle));
  EXPECT_TRUE(RunsOpenedImage(handle));

  standin.kill_only();
  ASSERT_TRUE(std::filesystem::exists("/proc/" + std::to_string(standin.pid()))) << "no zombie";
  EXPECT_FALSE(ProcessIsRunning(handle));
  EXPECT_FALSE(RunsOpenedImage(handle));

  standin.stop();
  EXPECT_FALSE(ProcessIsRunning(handle));
  EXPECT_FALSE(RunsOpenedImage(handle));
}

INSTANTIATE_TEST_SUITE_P(Handles, ProcessIsRunningThrough, ::testing::Bool(),
                         [](const auto& test) { return test.param ? "OpenedAgain" : "Query"; });

TEST(ProcessIsRunning, AnEmptyHandleIsNotRunning) {
  EXPECT_FALSE(ProcessIsRunning({}));
  EXPECT_FALSE(RunsOpenedImage({}));
}

// Six pages of this process: read-write, read-write-execute (a mapping of its own),
// read-only, no access, unmapped, read-write.
class PagesOfEveryKind {
 public:
  static constexpr std::size_t kPage = 4096;

  PagesOfEveryKind() {
    void* const mapped =
        ::mmap(nullptr, 6 * kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return;
    start_ = static_cast<char*>(mapped);
    ok_ = ::mprotect(start_ + kPage, kPage, PROT_READ | PROT_WRITE | PROT_EXEC) == 0 &&
          ::mprotect(start_ + 2 * kPage, kPage, PROT_READ) == 0 &&
          ::mprotect(start_ + 3 * kPage, kPage, PROT_NONE) == 0 &&
          ::munmap(start_ + 4 * kPage, kPage) == 0;
  }
  ~PagesOfEveryKind() {
    if (start_ != nullptr) ::munmap(start_, 6 * kPage);
  }
  PagesOfEveryKind(const PagesOfEveryKind&) = delete;
  PagesOfEveryKind& operator=(const PagesOfEveryKind&) = delete;

  bool ok() const { return ok_; }
  Address at(std::size_t offset) const { return reinterpret_cast<std::uintptr_t>(start_) + offset; }

 private:
  char* start_ = nullptr;
  bool ok_ = false;
};

TEST(IsMemoryWritable, OnlyWhereEveryByteLiesInWritableMappings) {
  const PagesOfEveryKind pages;
  ASSERT_TRUE(pages.ok());
  const ProcessHandle self =
      OpenProcessById(kQueryInformation | kVmRead, static_cast<ProcessId>(::getpid()));
  ASSERT_TRUE(self);
  constexpr std::size_t kPage = PagesOfEveryKind::kPage;
  const struct {
    const char* label;
    std::size_t offset;
    std::size_t size;
    bool writable;
  } cases[] = {
      {"inside read-write", 100, 20, true},
      {"across two writable mappings", kPage - 10, 20, true},
      {"into read-only", 2 * kPage - 10, 20, false},
      {"inside read-only", 2 * kPage + 100, 20, false},
      {"inside no access", 3 * kPage + 100, 20, false},
      {"out of unmapped into read-write", 5 * kPage - 10, 20, false},
      {"the last bytes of read-write", 6 * kPage - 20, 20, true},
      {"nothing", 3 * kPage, 0, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsMemoryWritable(self, pages.at(c.offset), c.size), c.writable) << c.label;
  }
  EXPECT_FALSE(IsMemoryWritable({}, pages.at(100), 20)) << "an empty handle";
}

// Two pages of this process handed to a userfaultfd that nobody reads: the first
// write-protected, the second registered for missing pages and never touched. A write to
// either waits for an answer that never comes.
class UnansweredFaultPages {
 public:
  static constexpr std::size_t kPage = 4096;

  UnansweredFaultPages() {
    void* const mapped =
        ::mmap(nullptr, 2 * kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return;
    start_ = static_cast<char*>(mapped);
    std::memset(start_, 'x', kPage);
    handler_.reset(static_cast<int>(::syscall(SYS_userfaultfd, O_CLOEXEC | O_NONBLOCK)));
    if (!handler_) {
      why_not_ = std::string("no userfaultfd: ") + std::strerror(errno) +
                 " (vm.unprivileged_userfaultfd is 0: it needs root or cap_sys_ptrace)";
      return;
    }
    uffdio_api api{};
    api.api = UFFD_API;
    api.features = UFFD_FEATURE_PAGEFAULT_FLAG_WP;
    uffdio_register protect{};
    protect.range = {at(0), kPage};
    protect.mode = UFFDIO_REGISTER_MODE_WP;
    uffdio_register missing{};
    missing.range = {at(kPage), kPage};
    missing.mode = UFFDIO_REGISTER_MODE_MISSING;
    uffdio_writeprotect deny{};
    deny.range = {at(0), kPage};
    deny.mode = UFFDIO_WRITEPROTECT_MODE_WP;
    if (::ioctl(handler_.get(), UFFDIO_API, &api) != 0 ||
        ::ioctl(handler_.get(), UFFDIO_REGISTER, &protect) != 0 ||
        ::ioctl(handler_.get(), UFFDIO_REGISTER, &missing) != 0 ||
        ::ioctl(handler_.get(), UFFDIO_WRITEPROTECT, &deny) != 0) {
      why_not_ = std::string("userfaultfd write protection refused: ") + std::strerror(errno);
    }
  }
  ~UnansweredFaultPages() {
    handler_.reset();  // lets any fault still waiting go
    if (start_ != nullptr) ::munmap(start_, 2 * kPage);
  }
  UnansweredFaultPages(const UnansweredFaultPages&) = delete;
  UnansweredFaultPages& operator=(const UnansweredFaultPages&) = delete;

  // Empty when the pages are in place; otherwise why not.
  const std::string& why_not() const { return why_not_; }
  Address at(std::size_t offset) const { return reinterpret_cast<std::uintptr_t>(start_) + offset; }
  char first_byte() const { return start_[0]; }

 private:
  char* start_ = nullptr;
  UniqueFd handler_;
  std::string why_not_;
};

// Memory the process cannot write without its own fault handler answering is not
// writable, whatever its mapping says: a held emulator cannot answer.
TEST(IsMemoryWritable, NotWhereAWriteWouldWaitForTheProcesssOwnFaultHandler) {
  const UnansweredFaultPages pages;
  if (!pages.why_not().empty()) GTEST_SKIP() << pages.why_not();
  const ProcessHandle self =
      OpenProcessById(kQueryInformation | kVmRead, static_cast<ProcessId>(::getpid()));
  ASSERT_TRUE(self);
  EXPECT_FALSE(IsMemoryWritable(self, pages.at(100), 20)) << "write-protected";
  EXPECT_FALSE(IsMemoryWritable(self, pages.at(UnansweredFaultPages::kPage + 100), 20))
      << "a missing page";
}

// Should a write reach such memory anyway, it is given up in time and changes nothing.
TEST(WriteUpTo, AWriteThatWaitsForAnUnansweredFaultIsGivenUpInTime) {
  const UnansweredFaultPages pages;
  if (!pages.why_not().empty()) GTEST_SKIP() << pages.why_not();
  const ProcessHandle self =
      OpenProcessById(kQueryInformation | kVmRead | kVmWrite, static_cast<ProcessId>(::getpid()));
  ASSERT_TRUE(self);
  const std::array<std::uint8_t, 4> bytes{'A', 'n', 'n', 0};

  const auto started = std::chrono::steady_clock::now();
  const std::size_t written = WriteUpTo(self, pages.at(0), bytes);
  const auto took = std::chrono::steady_clock::now() - started;

  EXPECT_EQ(written, 0U);
  EXPECT_EQ(errno, ETIMEDOUT);
  EXPECT_LT(took, kCopyPatience + std::chrono::milliseconds(150));
  EXPECT_EQ(pages.first_byte(), 'x');
}

// PKRU holds two bits per key, access-disable then write-disable, key 0 lowest.
TEST(KeyDeniesWrites, EitherBitOfTheKeyDenies) {
  constexpr std::uint32_t kDefault = 0x55555554;  // Linux's: every key but 0 access-disabled
  const struct {
    std::uint32_t rights;
    unsigned key;
    bool denied;
  } cases[] = {
      {kDefault, 0, false}, {kDefault, 1, true},     {kDefault, 15, true},     {0, 5, false},
      {0x2, 0, true},       {0x1, 0, true},          {0x8, 1, true},           {0x4, 1, true},
      {0x8, 0, false},      {0x80000000U, 15, true}, {0xFFFFFFFFU, 16, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KeyDeniesWrites(c.rights, c.key), c.denied)
        << std::hex << "rights 0x" << c.rights << std::dec << ", key " << c.key;
  }
}

TEST(ReadFromOpenedImage, ReadsEveryPartOrNone) {
  PagesOfEveryKind pages;
  ASSERT_TRUE(pages.ok());
  const ProcessHandle self =
      OpenProcessById(kQueryInformation | kVmRead, static_cast<ProcessId>(::getpid()));
  ASSERT_TRUE(self);
  constexpr std::size_t kPage = PagesOfEveryKind::kPage;
  const std::array<std::uint8_t, 4> first{1, 2, 3, 4};
  const std::array<std::uint8_t, 4> last{5, 6, 7, 8};
  std::memcpy(reinterpret_cast<void*>(pages.at(100)), first.data(), first.size());
  std::memcpy(reinterpret_cast<void*>(pages.at(6 * kPage - 4)), last.data(), last.size());

  std::array<std::uint8_t, 4> one{};
  std::array<std::uint8_t, 4> two{};
  const std::array<MemoryPart, 2> readable{{{pages.at(100), one}, {pages.at(6 * kPage - 4), two}}};
  EXPECT_TRUE(ReadFromOpenedImage(self, readable));
  EXPECT_EQ(one, first);
  EXPECT_EQ(two, last);

  const std::array<MemoryPart, 2> into_unmapped{
      {{pages.at(100), one}, {pages.at(5 * kPage - 2), two}}};
  EXPECT_FALSE(ReadFromOpenedImage(self, into_unmapped));
  EXPECT_FALSE(ReadFromOpenedImage({}, readable)) << "an empty handle";
}

TEST(ReadFromOpenedImage, ReadsNothingOnceTheProcessHasEnded) {
  Standin standin;
  const ProcessHandle handle = OpenProcessById(kQueryInformation | kVmRead | kSynchronize,
                                               static_cast<ProcessId>(standin.pid()));
  ASSERT_TRUE(handle);
  std::array<std::uint8_t, 4> word{};
  std::array<std::uint8_t, 4> expected{};
  const Address at = standin.module_base() + standin.crc1_offset();
  ASSERT_EQ(ReadUpTo(handle, at, expected), expected.size());
  const std::array<MemoryPart, 1> parts{{{at, word}}};
  EXPECT_TRUE(ReadFromOpenedImage(handle, parts));
  EXPECT_EQ(word, expected);

  standin.kill_only();
  EXPECT_FALSE(ReadFromOpenedImage(handle, parts)) << "a zombie";
}

TEST(OpenProcessById, IdZeroCannotBeOpened) { EXPECT_FALSE(OpenProcessById(kQueryInformation, 0)); }

// This process's descriptors that lead into /proc/<pid>, with their close-on-exec flag.
std::map<int, bool> descriptors_of(int pid) {
  const std::string prefix = "/proc/" + std::to_string(pid);
  std::map<int, bool> result;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code gone;  // the iterator's own descriptor
    const std::string target = std::filesystem::read_symlink(entry.path(), gone).string();
    if (target != prefix && !target.starts_with(prefix + "/")) continue;
    const int fd = std::stoi(entry.path().filename().string());
    result[fd] = (::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0;
  }
  return result;
}

// A program Corvane starts must not inherit a way into the emulator's memory, through
// either way of opening a process.
TEST(OpenProcessById, DescriptorsAreCloseOnExec) {
  const Standin standin;
  const AccessRights memory = kQueryInformation | kVmRead | kVmWrite;
  const auto pid = static_cast<ProcessId>(standin.pid());

  for (const bool again : {false, true}) {
    SCOPED_TRACE(again ? "OpenProcessAgain" : "OpenProcessById");
    const ProcessHandle query = OpenProcessById(kQueryInformation, pid);
    const std::map<int, bool> before = descriptors_of(standin.pid());

    const ProcessHandle handle =
        again ? OpenProcessAgain(query, memory) : OpenProcessById(memory, pid);

    ASSERT_TRUE(handle);
    std::map<int, bool> opened = descriptors_of(standin.pid());
    for (const auto& [fd, cloexec] : before) opened.erase(fd);
    EXPECT_EQ(opened.size(), 2u) << "/proc/<pid> and its mem";
    for (const auto& [fd, cloexec] : opened) EXPECT_TRUE(cloexec) << "descriptor " << fd;
  }
}

// Linux file names differ in any byte: only ASCII letters are folded, for a hint.
TEST(EqualIgnoringCase, FoldsAsciiLettersOnly) {
  EXPECT_TRUE(EqualIgnoringCase("Quorrix.EXE", "quorrix.exe"));
  EXPECT_FALSE(EqualIgnoringCase("quorrix", "quorrix.exe"));
  EXPECT_FALSE(EqualIgnoringCase("\xC3\x89mu", "\xC3\xA9mu")) << "\u00C9mu, \u00E9mu";
}

TEST(ListProcessIds, ListsRunningProcesses) {
  const Standin standin;
  const std::vector<ProcessId> ids = Vellox::enumerate_processes();

  EXPECT_NE(std::find(ids.begin(), ids.end(), static_cast<ProcessId>(::getpid())), ids.end());
  EXPECT_NE(std::find(ids.begin(), ids.end(), static_cast<ProcessId>(standin.pid())), ids.end());
}

// The room given is all it fills; a full room says the list may have been cut.
TEST(ListProcessIds, FillsOnlyTheRoomGivenAndSaysHowMuch) {
  std::array<ProcessId, 2> ids{0, 0xAAAA};

  EXPECT_EQ(ListProcessIds(std::span(ids).first(1)), 1u);
  EXPECT_NE(ids[0], 0u);
  EXPECT_EQ(ids[1], 0xAAAAu);
  EXPECT_EQ(ListProcessIds({}), 0u);
}

TEST(ListAllProcessIds, ListsEveryRunningProcessOnce) {
  const Standin standin;
  std::vector<ProcessId> ids = {12345678};  // replaced, not added to
  ASSERT_TRUE(ListAllProcessIds(ids));

  EXPECT_NE(std::find(ids.begin(), ids.end(), static_cast<ProcessId>(::getpid())), ids.end());
  EXPECT_NE(std::find(ids.begin(), ids.end(), static_cast<ProcessId>(standin.pid())), ids.end());
  EXPECT_EQ(std::find(ids.begin(), ids.end(), ProcessId{12345678}), ids.end());
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "an id listed twice";
}

TEST(QueryProcessImagePathById, GivesWhatTheHandleGivesWhileTheProcessRuns) {
  Standin standin;
  const auto pid = static_cast<ProcessId>(standin.pid());
  const ProcessHandle handle = OpenProcessById(kQueryInformation, pid);
  // Storage left over from a longer path must not show through.
  std::string path(600, 'x');

  ASSERT_TRUE(QueryProcessImagePathById(pid, path));
  EXPECT_EQ(path, QueryProcessImagePath(handle));
  standin.kill_only();
  EXPECT_FALSE(QueryProcessImagePathById(pid, path)) << "a zombie has no executable";
  standin.stop();
  EXPECT_FALSE(QueryProcessImagePathById(pid, path));
  EXPECT_FALSE(QueryProcessImagePathById(0, path));
}

TEST(QueryProcessImagePath, GivesTheWholePathWhileTheProcessRuns) {
  Standin standin;
  const ProcessHandle handle =
      OpenProcessById(kQueryInformation, static_cast<ProcessId>(standin.pid()));

  EXPECT_EQ(QueryProcessImagePath(handle),
            std::filesystem::read_symlink("/proc/" + std::to_string(standin.pid()) + "/exe"));
  standin.kill_only();
  EXPECT_EQ(QueryProcessImagePath(handle), std::nullopt) << "a zombie has no executable";
}

TEST(ListModules, ReplacesTheListWithEveryModuleOrNoneWithoutTheReadRight) {
  const ProcessHandle self = OpenProcessById(kQueryInformation | kVmRead, ::getpid());
  std::vector<Address> modules{0xAAAA};

  ASSERT_TRUE(ListModules(self, modules));
  EXPECT_GT(modules.size(), 1u) << "the C library and the loader are modules too";
  EXPECT_EQ(std::count(modules.begin(), modules.end(), Address{0xAAAA}), 0);
  EXPECT_EQ(std::count(modules.begin(), modules.end(), Address{0}), 0);

  EXPECT_FALSE(ListModules(OpenProcessById(kQueryInformation, ::getpid()), modules));
  EXPECT_TRUE(modules.empty());
}

// The load address of this test program, taken from the first line of its maps that
// names its executable.
Address own_executable_base() {
  const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.ends_with(" " + exe)) return std::stoull(line, nullptr, 16);
  }
  return 0;
}

TEST(ListModules, PutsTheExecutableFirstEvenWithAFileMappedBelowIt) {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const Address executable = own_executable_base();
  ASSERT_GT(executable, 0x10000000u);
  const UniqueFd file(::memfd_create("below-the-executable", MFD_CLOEXEC));
  ASSERT_EQ(::ftruncate(file.get(), static_cast<off_t>(page)), 0);
  void* low = ::mmap(reinterpret_cast<void*>(0x10000000), page, PROT_READ,
                     MAP_SHARED | MAP_FIXED_NOREPLACE, file.get(), 0);
  ASSERT_NE(low, MAP_FAILED);
  const ProcessHandle self = OpenProcessById(kQueryInformation | kVmRead, ::getpid());
  std::vector<Address> modules;

  const bool listed = ListModules(self, modules);
  ::munmap(low, page);

  ASSERT_TRUE(listed);
  ASSERT_FALSE(modules.empty());
  EXPECT_EQ(modules[0], executable);
  EXPECT_NE(std::find(modules.begin(), modules.end(), reinterpret_cast<Address>(low)),
            modules.end());
}

// The lowest address at which process `pid` maps a file whose path ends in "/" + `file`;
// 0 when none does.
Address lowest_mapping_of(int pid, const std::string& file) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.ends_with("/" + file)) return std::stoull(line, nullptr, 16);
  }
  return 0;
}

// A library loaded by its soname is mapped under its versioned file name: the soname, and
// the name without a version, name that file; another version names nothing.
TEST(FindModules, ASonameNamesTheVersionedFileItLinksTo) {
  using corvane::testing::kVersionedLibraryFile;
  const Standin standin(corvane::testing::with_versioned_library({}));
  const Address base = lowest_mapping_of(standin.pid(), kVersionedLibraryFile);
  ASSERT_NE(base, 0u) << "the stand-in did not load the library";
  const ProcessHandle handle =
      OpenProcessById(kQueryInformation | kVmRead, static_cast<ProcessId>(standin.pid()));

  for (const std::string& name :
       {std::string(corvane::testing::kVersionedLibrarySoname),
        std::string("libcorvane-versioned.so"), std::string(kVersionedLibraryFile)}) {
    const std::vector<ModuleFile> found = FindModules(handle, name, false);
    ASSERT_EQ(found.size(), 1u) << name;
    EXPECT_TRUE(found[0].path.ends_with(std::string("/") + kVersionedLibraryFile)) << found[0].path;
    EXPECT_EQ(found[0].base, base) << name;
  }
  EXPECT_TRUE(FindModules(handle, "libcorvane-versioned.so.2", false).empty());
}

// A process id taken over by another program after the process Corvane found has ended:
// a handle held for the first never reaches the second.
TEST(PidReuse, AHandleNeverReachesTheNewcomer) {
  const NamespaceRun run = run_in_pid_namespace([] {
    auto first = std::make_unique<Standin>();
    const os::ProcessHandle handle =
        os::OpenProcessById(os::kQueryInformation, static_cast<ProcessId>(first->pid()));
    std::string failure;
    const auto newcomer = replace_under_same_id(first, "other-program", failure);
    if (!newcomer) return failure;

    return corvane::testing::check(!os::ProcessIsRunning(handle),
                                   "the newcomer counts as running") +
           corvane::testing::check(!os::QueryProcessImagePath(handle), "the newcomer's path read") +
           corvane::testing::check(!os::OpenProcessAgain(handle, os::kVmRead),
                                   "the newcomer opened again");
  });
  if (run.skipped) GTEST_SKIP() << run.message;
  EXPECT_TRUE(run.passed) << run.message;
}

}  // namespace
}  // namespace vellox::os
