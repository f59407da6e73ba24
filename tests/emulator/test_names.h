// Names for the stand-in copies of a test.
#ifndef CORVANE_TESTS_EMULATOR_TEST_NAMES_H_
#define CORVANE_TESTS_EMULATOR_TEST_NAMES_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace corvane {

// `prefix` and the running test's name: an executable name of the test's own, so that
// tests running side by side never find each other's emulator.
inline std::string private_name(const std::string& prefix) {
  std::string name = prefix + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::replace(name.begin(), name.end(), '/', '-');  // parameterised test names
  return name;
}

}  // namespace corvane

#endif  // CORVANE_TESTS_EMULATOR_TEST_NAMES_H_
