// corvane-cli's commands run in-process by a forked child of a root test that first becomes
// the user "nobody": the way to stage an emulator that Corvane may name but not open.
#ifndef CORVANE_TESTS_CLI_CLI_AS_NOBODY_LINUX_H_
#define CORVANE_TESTS_CLI_CLI_AS_NOBODY_LINUX_H_

#include <sys/fsuid.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_run.h"

namespace corvane::cli_test {

// How a forked child of this (root) test drops its identity to the user "nobody".
enum class Identity {
  kFileAccessOnly,  // setfsuid: names root's processes, may not open their memory
  kWholeUser,       // setuid: may not even read where root's executables lie
};

constexpr uid_t kNobody = 65534;

// Runs the command line in a forked child that first takes on `identity`.
inline Result run_cli_as(Identity identity, const std::vector<std::string>& args) {
  int fds[2];
  if (::pipe(fds) != 0) return {-1, "", "no pipe"};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    const bool dropped =
        identity == Identity::kFileAccessOnly
            ? (::setfsuid(kNobody), ::setfsuid(kNobody) == static_cast<int>(kNobody))
            : ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
    const Result r = dropped ? run_cli(args) : Result{-1, "", "cannot become nobody"};
    const std::string report = std::to_string(r.status) + '\n' + r.out + '\0' + r.err;
    (void)!::write(fds[1], report.data(), report.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string report;
  char chunk[4096];
  for (ssize_t got; (got = ::read(fds[0], chunk, sizeof chunk)) > 0;) report.append(chunk, got);
  ::close(fds[0]);
  ::waitpid(child, nullptr, 0);
  const std::size_t newline = report.find('\n');
  const std::size_t zero = report.find('\0');
  if (newline == std::string::npos || zero == std::string::npos) return {-1, "", "no report"};
  return {std::stoi(report.substr(0, newline)), report.substr(newline + 1, zero - newline - 1),
          report.substr(zero + 1)};
}

// Lets another user read the configuration of `s`, so that only the emulator refuses.
inline void let_others_read(const StandinWithConfig& s) {
  std::filesystem::permissions(
      s.dir.path(), std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
      std::filesystem::perm_options::add);
}

}  // namespace corvane::cli_test

#endif  // CORVANE_TESTS_CLI_CLI_AS_NOBODY_LINUX_H_
