// Runs a piece of a test in a forked child with a time limit and, where possible, a cap
// on its address space, so that a fault that hangs or eats memory fails the test instead
// of stalling or exhausting the machine.
#ifndef CORVANE_TESTS_SUPPORT_BOUNDED_CHILD_H_
#define CORVANE_TESTS_SUPPORT_BOUNDED_CHILD_H_

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace corvane::testing {

struct ChildLimits {
  std::chrono::seconds timeout{10};
  // Bytes of address space the child may map beyond what it has at the fork; 0 for no cap.
  // Not applied in sanitizer builds, whose shadow mappings do not mix with such a cap.
  std::size_t extra_address_space = 0;
};

struct ChildResult {
  bool timed_out = false;
  // The text `body` returned; on an escaped exception "uncaught: " and its what(); empty
  // when the child died or timed out.
  std::string output;
  // Human-readable account of how the child ended, for assertion messages.
  std::string ending;
};

// Forks, runs `body` in the child and returns its text. The child never returns into the
// test: it ends with _exit after writing the text, or is killed when `limits.timeout`
// passes (timed_out is then true). Throws std::runtime_error when fork or pipe fail.
ChildResult run_in_child(const std::function<std::string()>& body, const ChildLimits& limits);

// True when run_in_child applies extra_address_space in this build.
bool address_space_cap_available();

}  // namespace corvane::testing

#endif  // CORVANE_TESTS_SUPPORT_BOUNDED_CHILD_H_
