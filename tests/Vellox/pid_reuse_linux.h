// A process id taken over by another program after the process Corvane found has ended,
// staged in a private pid namespace, where the test decides which id the next process
// gets: nothing held for the first may reach the second.
#ifndef CORVANE_TESTS_VELLOX_PID_REUSE_LINUX_H_
#define CORVANE_TESTS_VELLOX_PID_REUSE_LINUX_H_

#include <memory>
#include <string>

#include "pid_namespace.h"
#include "standin.h"

namespace vellox {

// Inside the namespace: ends `first` (killed and reaped) and starts a stand-in named
// `newcomer_name` under its id. Null with `failure` set when the id was not reused.
inline std::unique_ptr<corvane::testing::Standin> replace_under_same_id(
    std::unique_ptr<corvane::testing::Standin>& first, const std::string& newcomer_name,
    std::string& failure) {
  const int pid = first->pid();
  first.reset();
  if (!corvane::testing::give_next_process_id(pid)) {
    failure = corvane::testing::skip("ns_last_pid cannot be written");
    return nullptr;
  }
  auto newcomer = std::make_unique<corvane::testing::Standin>(
      corvane::testing::StandinOptions{.program_name = newcomer_name});
  if (newcomer->pid() != pid) {
    failure =
        "the newcomer got id " + std::to_string(newcomer->pid()) + ", not " + std::to_string(pid);
    return nullptr;
  }
  return newcomer;
}

}  // namespace vellox

#endif  // CORVANE_TESTS_VELLOX_PID_REUSE_LINUX_H_
