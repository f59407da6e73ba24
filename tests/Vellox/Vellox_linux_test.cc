// Vellox where only Linux lets a test stage the situation: byte-wise reads that end where
// this test process's own memory stops being readable (a page past the end of a mapped
// file); finding a process by its executable's file name, against stand-in emulators run
// under names of each test's own (how Linux names executables: no ".exe", "/" as the only
// separator, the " (deleted)" marker, bytes that are not UTF-8, and what /proc shows of
// them); and a found process whose id another program took over.
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "Vellox/Vellox.h"
#include "Vellox/wine_image_linux.h"
#include "base/unique_fd.h"
#include "opened_process.h"
#include "pid_namespace.h"
#include "pid_reuse_linux.h"
#include "standin.h"
#include "temp_dir.h"
#include "unique_name.h"

namespace vellox {

using corvane::UniqueFd;
namespace {

using Bytes = std::vector<std::uint8_t>;
using corvane::testing::NamespaceRun;
using corvane::testing::run_in_pid_namespace;
using corvane::testing::Standin;

// Two pages of a one-page file, mapped in this process: the second lies past the end
// of the file, so nothing can be read there, and its address stays reserved.
class MemoryEndingMidway : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(file_);
    ASSERT_EQ(::ftruncate(file_.get(), page_), 0);
    pages_ = ::mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_SHARED, file_.get(), 0);
    ASSERT_NE(pages_, MAP_FAILED);
  }
  void TearDown() override {
    if (pages_ != MAP_FAILED) ::munmap(pages_, 2 * page_);
  }

  // The address `before` bytes short of the end of the readable page.
  Address end_minus(std::size_t before) const {
    return reinterpret_cast<Address>(pages_) + static_cast<Address>(page_) - before;
  }

  const std::size_t page_ = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const UniqueFd file_{::memfd_create("vellox-test", MFD_CLOEXEC)};
  void* pages_ = MAP_FAILED;
};

TEST_F(MemoryEndingMidway, ReadByteReturnsOnlyTheReadableBytes) {
  static_cast<std::uint8_t*>(pages_)[page_ - 2] = 0x11;
  static_cast<std::uint8_t*>(pages_)[page_ - 1] = 0x22;
  const Process self = opened(::getpid());

  EXPECT_EQ(self.readByte(end_minus(2), 4), (Bytes{0x11, 0x22}));
  EXPECT_TRUE(self.readByte(end_minus(0), 4).empty());
  EXPECT_EQ(self.read(end_minus(2)), 0u) << "a value only partly readable reads as 0";
}

std::size_t open_descriptors() {
  const std::filesystem::directory_iterator fds("/proc/self/fd");
  return static_cast<std::size_t>(std::distance(begin(fds), end(fds)));
}

struct SearchCase {
  const char* file_name;   // the stand-in's executable
  const char* configured;  // the name searched for
  bool found;
  // Found: the record's name. Not found: the search name in the message.
  const char* name;
};

void PrintTo(const SearchCase& c, std::ostream* out) {
  *out << '"' << c.configured << "\" for file \"" << c.file_name << '"';
}

class SearchByName : public ::testing::TestWithParam<SearchCase> {};

TEST_P(SearchByName, MatchesTheFileNameExactly) {
  const SearchCase& c = GetParam();
  const Standin standin({.program_name = unique(c.file_name)});
  Vellox vellox;

  if (c.found) {
    const Process& process = vellox.get_process_by_name(unique(c.configured));
    EXPECT_EQ(&process, &vellox.process);
    EXPECT_EQ(process.name, unique(c.name));
    EXPECT_EQ(process.pid, standin.pid());
    EXPECT_TRUE(process.handle);
  } else {
    try {
      vellox.get_process_by_name(unique(c.configured));
      FAIL() << "found a process";
    } catch (const VelloxError& error) {
      EXPECT_EQ(error.args(), (std::vector<corvane::FailureArg>{"Process \"" + unique(c.name) +
                                                                "\" not found!"}));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, SearchByName,
    ::testing::Values(
        // Linux executables have no ".exe": a name configured without it matches bare.
        SearchCase{"quorrix-@", "quorrix-@", true, "quorrix-@"},
        SearchCase{"quorrix-@.exe", "quorrix-@", true, "quorrix-@.exe"},
        SearchCase{"quorrix-@.exe", "quorrix-@.exe", true, "quorrix-@.exe"},
        // A name configured with ".exe" asks for exactly that file.
        SearchCase{"quorrix-@", "quorrix-@.exe", false, "quorrix-@.exe"},
        SearchCase{"quorrix-@", "Quorrix-@", false, "Quorrix-@.exe"},
        SearchCase{"quorrix-@.exe", "Quorrix-@.exe", false, "Quorrix-@.exe"},
        SearchCase{"quorrix-@.exe", "quorrix-@.EXE", false, "quorrix-@.EXE.exe"},
        // Only "/" separates folders here: a backslash is part of the file name.
        SearchCase{"x\\quorrix-@", "quorrix-@", false, "quorrix-@.exe"},
        SearchCase{"x\\quorrix-@", "x\\quorrix-@", true, "x\\quorrix-@"},
        // A file that really carries the marker of a deleted file keeps it.
        SearchCase{"quorrix-@ (deleted)", "quorrix-@", false, "quorrix-@.exe"},
        SearchCase{"quorrix-@ (deleted)", "quorrix-@ (deleted)", true, "quorrix-@ (deleted)"}));

TEST(SearchByName, FindsTheStandinByItsBuiltName) {
  const Standin standin;
  Vellox vellox;

  const Process& process = vellox.get_process_by_name("quorrix-standin");

  // Other tests' stand-ins may run too; any of them is a right answer, the Windows one
  // under Wine among them.
  const auto exe = "/proc/" + std::to_string(process.pid) + "/exe";
  if (process.name == "quorrix-standin.exe") {
    EXPECT_TRUE(os::IsWineLoader(std::filesystem::read_symlink(exe).string()));
    return;
  }
  EXPECT_EQ(process.name, "quorrix-standin");
  EXPECT_EQ(std::filesystem::read_symlink(exe).filename(), "quorrix-standin");
}

// Folders under `root` such that "<folders>/<last>" is exactly `length` bytes long.
std::string folder_of_length(const std::string& root, const std::string& last, std::size_t length) {
  std::string folder = root;
  for (;;) {
    const std::size_t left = length - folder.size() - 1 - last.size();
    if (left == 0) return folder.append("/").append(last);
    std::size_t segment = std::min<std::size_t>(100, left - 1);
    if (left - 1 - segment == 1) --segment;  // leave room for a "/" and one more byte
    folder += "/" + std::string(segment, 'd');
  }
}

TEST(SearchByName, MatchesTheWholePathNotAPrefixThatEndsInTheName) {
  const corvane::testing::TempDir root;
  // The first 259 bytes of the impostor's path end in "/emu-<id>": a name that a path cut
  // to 260 characters would seem to carry.
  const std::string cut_name = unique("emu-@");
  const std::string folder = folder_of_length(root.path().string(), cut_name, 259);
  const Standin impostor({.program_name = unique("quorrix-@"), .program_dir = folder});
  const std::string path =
      std::filesystem::read_symlink("/proc/" + std::to_string(impostor.pid()) + "/exe");
  ASSERT_GT(path.size(), 260u);
  ASSERT_TRUE(path.substr(0, 259).ends_with("/" + cut_name)) << path;

  EXPECT_THROW(Vellox().get_process_by_name(cut_name), VelloxError);
  Vellox vellox;
  EXPECT_EQ(vellox.get_process_by_name(unique("quorrix-@")).pid, impostor.pid())
      << "a long path is read in full";
}

// An emulator whose executable was deleted (or replaced) while it runs is still found
// by its file name.
TEST(SearchByName, FindsAProcessWhoseExecutableWasDeleted) {
  const Standin plain({.program_name = unique("quorrix-@")});
  const Standin marked({.program_name = unique("marked-@ (deleted)")});
  for (const Standin* standin : {&plain, &marked}) {
    std::filesystem::remove(
        std::filesystem::read_symlink("/proc/" + std::to_string(standin->pid()) + "/exe"));
  }

  EXPECT_EQ(Vellox().get_process_by_name(unique("quorrix-@")).pid, plain.pid());
  EXPECT_EQ(Vellox().get_process_by_name(unique("marked-@ (deleted)")).pid, marked.pid());
  EXPECT_THROW(Vellox().get_process_by_name(unique("marked-@")), VelloxError);
}

TEST(SearchByName, ACandidateNamedInOtherThanUtf8DoesNotEndTheSearch) {
  const Standin undecodable({.program_name = unique("quorrix-\xff-@")});
  const Standin wanted({.program_name = unique("quorrix-@")});
  Vellox vellox;

  EXPECT_EQ(vellox.get_process_by_name(unique("quorrix-@")).pid, wanted.pid());
}

TEST(SearchByName, KeepsOnlyTheFoundProcesssQueryHandle) {
  const Standin standin({.program_name = unique("quorrix-@")});
  Vellox vellox;
  const std::size_t before = open_descriptors();

  EXPECT_THROW(vellox.get_process_by_name(unique("absent-@")), VelloxError);
  EXPECT_EQ(open_descriptors(), before);

  const Process& process = vellox.get_process_by_name(unique("quorrix-@"));
  EXPECT_EQ(open_descriptors(), before + 1);
  // Query only: enough to name the process, not to list its modules or read it.
  EXPECT_TRUE(process.get_modules().empty());
  EXPECT_TRUE(process.readByte(standin.module_base(), 4).empty());
}

// What a search could not rule out is all that can explain a failed attach: the processes
// it could not name, and once it has a match, that match and what it never reached.
TEST(SearchByName, LeavesUncheckedWhatItCouldNotNameAndWhatItNeverReached) {
  Standin ended({.program_name = unique("ended-@")});
  ended.kill_only();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (ended.running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const Standin first({.program_name = unique("quorrix-@")});
  const Standin second({.program_name = unique("quorrix-@")});
  Vellox vellox;
  const auto unchecked = [&vellox](std::int64_t pid) {
    return std::count(vellox.unchecked.begin(), vellox.unchecked.end(), pid) == 1;
  };

  EXPECT_THROW(vellox.get_process_by_name(unique("absent-@")), VelloxError);
  EXPECT_TRUE(unchecked(ended.pid())) << "a zombie has no executable to name";
  EXPECT_FALSE(unchecked(first.pid()) || unchecked(second.pid())) << "named and ruled out";

  const std::int64_t found = vellox.get_process_by_name(unique("quorrix-@")).pid;
  const std::int64_t other = found == first.pid() ? second.pid() : first.pid();
  EXPECT_TRUE(unchecked(found));
  EXPECT_TRUE(unchecked(ended.pid()));
  // The listing runs in id order; the other one, listed later, was never looked at.
  if (other > found) {
    EXPECT_TRUE(unchecked(other));
  }
}

TEST(PidReuse, OpenAfterTheMatchedProcessWasReplacedFails) {
  const NamespaceRun run = run_in_pid_namespace([] {
    auto matched = std::make_unique<Standin>(
        corvane::testing::StandinOptions{.program_name = "quorrix-matched"});
    Vellox vellox;
    Process& process = vellox.get_process_by_name("quorrix-matched");
    std::string failure;
    const auto newcomer = replace_under_same_id(matched, "other-program", failure);
    if (!newcomer) return failure;

    try {
      process.open();
    } catch (const VelloxError&) {
      return std::string();
    }
    return std::string("open() succeeded; reads the newcomer: ") +
           (process.readByte(newcomer->module_base(), 4).empty() ? "no" : "yes");
  });
  if (run.skipped) GTEST_SKIP() << run.message;
  EXPECT_TRUE(run.passed) << run.message;
}

}  // namespace
}  // namespace vellox
