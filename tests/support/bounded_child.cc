/*
 * Forks the test process, runs a callable in the copy and brings its text back through a pipe. The
 * child sets its own alarm and address space limit before the callable starts, then writes the
 * text and exits. The parent reads until the pipe closes, and only then collects the exit status
 * and puts it into words.
 */
#include "bounded_child.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <fstream>
#include <stdexcept>

#include "base/unique_fd.h"

namespace corvane::testing {
namespace {

// Set by the build: nonzero when compiled with sanitizers.
constexpr bool kSanitized = CORVANE_SANITIZED != 0;

std::size_t mapped_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

void write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

[[noreturn]] void child_main(int out, const std::function<std::string()>& body,
                             const ChildLimits& limits) {
  // The default action of SIGALRM kills the child, which the parent reports as a timeout. A
  // timeout of 0 would set no alarm at all.
  alarm(static_cast<unsigned>(limits.timeout.count()));
  if (limits.extra_address_space != 0 && address_space_cap_available()) {
    // RLIMIT_AS counts the whole address space, so what is already mapped is added: 200 MiB mapped
    // plus 64 MiB extra gives a cap of 264 MiB.
    const rlim_t cap = mapped_bytes() + limits.extra_address_space;
    const rlimit limit{cap, cap};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
  }
  std::string text;
  try {
    text = body();
  } catch (const std::exception& error) {
    text = std::string("uncaught: ") + error.what();
  } catch (...) {
    text = "uncaught: unknown exception";
  }
  write_all(out, text);
  // _exit skips exit handlers and the flush of stdio buffers copied from the test, whose content
  // could otherwise be printed twice.
  _exit(0);
}

}  // namespace

bool address_space_cap_available() { return !kSanitized; }

ChildResult run_in_child(const std::function<std::string()>& body, const ChildLimits& limits) {
  std::array<int, 2> ends{};
  if (pipe2(ends.data(), O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  UniqueFd read_end(ends[0]);
  UniqueFd write_end(ends[1]);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    read_end.reset();
    child_main(write_end.get(), body, limits);
  }
  // While the parent held this end open, read() below would never report the end of the pipe.
  write_end.reset();

  ChildResult result;
  std::array<char, 4096> buffer{};
  // Reading comes before waitpid: a child with more text than the pipe holds blocks in write until
  // someone reads.
  for (;;) {
    const ssize_t n = read(read_end.get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.output.append(buffer.data(), static_cast<std::size_t>(n));
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) {
    result.ending = "exited with status " + std::to_string(WEXITSTATUS(status));
  } else if (WIFSIGNALED(status)) {
    result.timed_out = WTERMSIG(status) == SIGALRM;
    result.ending = result.timed_out ? std::string("timed out")
                                     : "killed by signal " + std::to_string(WTERMSIG(status)) +
                                           " (" + strsignal(WTERMSIG(status)) + ")";
  }
  return result;
}

}  // namespace corvane::testing
