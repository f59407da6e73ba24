// Executable names of a test process's own for the stand-ins of the Vellox tests.
#ifndef CORVANE_TESTS_VELLOX_UNIQUE_NAME_H_
#define CORVANE_TESTS_VELLOX_UNIQUE_NAME_H_

#include <random>
#include <string>

namespace vellox {

// "@" in `pattern` becomes a number drawn once per test process, so a concurrently
// running test program's stand-in never carries the same name.
inline std::string unique(std::string pattern) {
  static const std::string id = std::to_string(std::random_device{}());
  pattern.replace(pattern.find('@'), 1, id);
  return pattern;
}

}  // namespace vellox

#endif  // CORVANE_TESTS_VELLOX_UNIQUE_NAME_H_
