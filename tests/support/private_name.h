// Names for the stand-in copies of a test, and how this system names their executables.
#ifndef CORVANE_TESTS_SUPPORT_PRIVATE_NAME_H_
#define CORVANE_TESTS_SUPPORT_PRIVATE_NAME_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "standin_control.h"

namespace corvane::testing {

// A name of the running test's own, so that tests running side by side never find each
// other's emulator: "<suite>-<test>", as a test's name alone repeats across suites.
inline std::string private_name() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(test->test_suite_name()) + "-" + test->name();
  std::replace(name.begin(), name.end(), '/', '-');  // parameterised suites and tests
  return name;
}

// The executable file name a stand-in copy called `program_name` runs under, which the
// process search reports: the name itself on Linux, with ".exe" added on Windows.
inline std::string image_name(const std::string& program_name) {
  return standin_control::executable_file_name(program_name);
}

}  // namespace corvane::testing

#endif  // CORVANE_TESTS_SUPPORT_PRIVATE_NAME_H_
