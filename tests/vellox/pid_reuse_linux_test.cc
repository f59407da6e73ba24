// A process id taken over by another program after the process Corvane found has ended:
// nothing held for the first may reach the second. Staged in a private pid namespace,
// where the test decides which id the next process gets.
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Vellox/Vellox.h"
#include "pid_namespace.h"
#include "standin.h"

namespace vellox {
namespace {

using corvane::testing::give_next_process_id;
using corvane::testing::NamespaceRun;
using corvane::testing::run_in_pid_namespace;
using corvane::testing::skip;
using corvane::testing::Standin;

// Inside the namespace: ends `first` (killed and reaped) and starts a stand-in named
// `newcomer_name` under its id. Null with `failure` set when the id was not reused.
std::unique_ptr<Standin> replace_under_same_id(std::unique_ptr<Standin>& first,
                                               const std::string& newcomer_name,
                                               std::string& failure) {
  const int pid = first->pid();
  first.reset();
  if (!give_next_process_id(pid)) {
    failure = skip("ns_last_pid cannot be written");
    return nullptr;
  }
  auto newcomer =
      std::make_unique<Standin>(corvane::testing::StandinOptions{.program_name = newcomer_name});
  if (newcomer->pid() != pid) {
    failure =
        "the newcomer got id " + std::to_string(newcomer->pid()) + ", not " + std::to_string(pid);
    return nullptr;
  }
  return newcomer;
}

TEST(PidReuse, AHandleNeverReachesTheNewcomer) {
  const NamespaceRun run = run_in_pid_namespace([] {
    auto first = std::make_unique<Standin>();
    const os::ProcessHandle handle =
        os::OpenProcessById(os::kQueryInformation, static_cast<ProcessId>(first->pid()));
    std::string failure;
    const auto newcomer = replace_under_same_id(first, "other-program", failure);
    if (!newcomer) return failure;

    return corvane::testing::check(!os::ProcessIsRunning(handle),
                                   "the newcomer counts as running") +
           corvane::testing::check(!os::QueryProcessImagePath(handle), "the newcomer's path read") +
           corvane::testing::check(!os::OpenProcessAgain(handle, os::kVmRead),
                                   "the newcomer opened again");
  });
  if (run.skipped) GTEST_SKIP() << run.message;
  EXPECT_TRUE(run.passed) << run.message;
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
