// The ways of naming the emulator that hold on this system.
#ifndef CORVANE_TESTS_EMULATOR_TEST_NAMES_H_
#define CORVANE_TESTS_EMULATOR_TEST_NAMES_H_

#include <ostream>
#include <vector>

namespace corvane {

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
