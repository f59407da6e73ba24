// Runs part of a test inside a private pid namespace with its own /proc, Linux only.
//
// There the test controls which id the next new process gets, so it can make a process
// take over the id of one that has just ended, as happens by chance on a busy system:
//
//   const NamespaceRun run = run_in_pid_namespace([] {
//     ... start A, keep what refers to it, stop and reap A ...
//     if (!give_next_process_id(a_pid)) return skip("ns_last_pid not writable");
//     ... start B: it has A's id ...
//     return check(..., "what went wrong");
//   });
//   if (run.skipped) GTEST_SKIP() << run.message;
//   EXPECT_TRUE(run.passed) << run.message;
//
// The body runs in a forked child (the namespace's first process, its init), so gtest
// assertions inside it are lost: it reports through its return value instead.
#ifndef CORVANE_TESTS_SUPPORT_PID_NAMESPACE_H_
#define CORVANE_TESTS_SUPPORT_PID_NAMESPACE_H_

#include <functional>
#include <string>

namespace corvane::testing {

// What a body returns: "" when it passed, text starting with kSkipPrefix when it could
// not run here, any other text when it failed.
inline constexpr const char* kSkipPrefix = "SKIP: ";
inline std::string skip(const std::string& reason) { return kSkipPrefix + reason; }
// "" when `ok`, otherwise `failure` and ". ", so that checks can be joined with +.
inline std::string check(bool ok, const std::string& failure) { return ok ? "" : failure + ". "; }

struct NamespaceRun {
  bool passed = false;
  bool skipped = false;
  std::string message;  // the failure or the reason for skipping
};

// Runs `body` in a new pid and mount namespace with a fresh /proc mounted, and returns
// what it reported. Skipped when not root or the kernel refuses the namespaces. A body
// that throws fails with the exception's text.
NamespaceRun run_in_pid_namespace(const std::function<std::string()>& body);

// Makes the next process created in this pid namespace get `pid`, which must be free.
// False when the kernel does not allow it.
bool give_next_process_id(int pid);

}  // namespace corvane::testing

#endif  // CORVANE_TESTS_SUPPORT_PID_NAMESPACE_H_
