// Finding a running process by its executable's file name, against stand-in emulators
// run under names of each test's own.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "Vellox/Vellox.h"
#include "standin.h"

namespace vellox {
namespace {

using corvane::testing::Standin;

// "@" in `pattern` becomes this test process's id, so a concurrently running test's
// stand-in never carries the same name.
std::string unique(std::string pattern) {
  pattern.replace(pattern.find('@'), 1, std::to_string(::getpid()));
  return pattern;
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
        SearchCase{"quorrix-@.exe", "quorrix-@.EXE", false, "quorrix-@.EXE.exe"}));

TEST(SearchByName, FindsTheStandinByItsBuiltName) {
  const Standin standin;
  Vellox vellox;

  const Process& process = vellox.get_process_by_name("quorrix-standin");

  // Other tests' stand-ins may run too; any of them is a right answer.
  EXPECT_EQ(process.name, "quorrix-standin");
  const auto exe = "/proc/" + std::to_string(process.pid) + "/exe";
  EXPECT_EQ(std::filesystem::read_symlink(exe).filename(), "quorrix-standin");
}

TEST(SearchByName, SkipsAnExitedProcessThatIsNotYetReaped) {
  Standin standin({.program_name = unique("quorrix-@")});
  standin.kill_only();
  Vellox vellox;

  EXPECT_THROW(vellox.get_process_by_name(unique("quorrix-@")), VelloxError);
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

}  // namespace
}  // namespace vellox
