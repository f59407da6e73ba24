// Names for the stand-in copies of a test, and how this system names their executables.
#ifndef CORVANE_TESTS_EMULATOR_TEST_NAMES_H_
#define CORVANE_TESTS_EMULATOR_TEST_NAMES_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "standin_platform.h"

namespace corvane {

// `prefix` and the running test's name: an executable name of the test's own, so that
// tests running side by side never find each other's emulator.
inline std::string private_name(const std::string& prefix) {
  std::string name = prefix + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::replace(name.begin(), name.end(), '/', '-');  // parameterised test names
  return name;
}

// The executable file name a stand-in copy called `program_name` runs under, which the
// process search reports: the name itself on Linux, with ".exe" added on Windows.
inline std::string image_name(const std::string& program_name) {
  return testing::standin_platform::executable_file_name(program_name);
}

// One way of naming the emulator: the stand-in runs as a copy called `program`, and the
// option "name" is `configured`. "@" in either stands for a name of the test's own.
struct NameRow {
  const char* program;
  const char* configured;
  const char* found;  // the attached process's name; nullptr: no process is attached
};

inline void PrintTo(const NameRow& row, std::ostream* out) {
  *out << '"' << row.configured << "\" for program \"" << row.program << '"';
}

// The rows that hold on this system, which decides how executables are named.
std::vector<NameRow> name_rows();

}  // namespace corvane

#endif  // CORVANE_TESTS_EMULATOR_TEST_NAMES_H_
