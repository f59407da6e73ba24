/*
 * Starts children with posix_spawnp and follows them with poll, waitid and waitpid. The
 * constructor prepares arguments, environment and stream redirections, and keeps only the parent's
 * pipe ends in Impl. Checking for the end and killing both look at the child with WNOWAIT, which
 * leaves it as a zombie with its id reserved. Only wait_for_exit() reaps it and stores the status;
 * from then on kill() sends no signal, as the system may have given the id to another process.
 */
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "base/unique_fd.h"
#include "child_process.h"
#include "spawn_file_actions.h"

extern char** environ;

namespace corvane::testing {

namespace {

// "PATH=/bin" gives "PATH"; an entry without '=' gives the whole text, as find then returns npos.
std::string env_name(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// The test's environment with `overrides` put in place of variables of the same name.
std::vector<std::string> merged_environment(const std::vector<std::string>& overrides) {
  std::vector<std::string> merged;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    bool replaced = false;
    for (const std::string& override : overrides) {
      replaced = replaced || env_name(override) == env_name(text);
    }
    // Keeping the old entry would leave two of the same name, and getenv usually returns the
    // first, here the inherited one.
    if (!replaced) merged.push_back(text);
  }
  merged.insert(merged.end(), overrides.begin(), overrides.end());
  return merged;
}

// The result points into the strings' own buffers, so `texts` must outlive it and stay unchanged.
// The closing nullptr is how the spawn call finds the end.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  result.reserve(texts.size() + 1);
  for (std::string& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

// Close-on-exec keeps these descriptors out of other programs the test starts; the copy that
// adddup2 makes in the child lacks the flag and survives the exec.
void make_pipe(UniqueFd& read_end, UniqueFd& write_end) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("child process: no pipe");
  read_end.reset(fds[0]);
  write_end.reset(fds[1]);
}

}  // namespace

struct ChildProcess::Impl {
  pid_t pid = -1;
  std::optional<int> status;  // set once reaped
  UniqueFd output;            // read end of its stdout
  UniqueFd input;             // write end of its stdin
};

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const ChildOptions& options)
    : impl_(new Impl()) {
  std::vector<std::string> args = argv;
  std::vector<std::string> env = merged_environment(options.env);
  std::vector<char*> arg_pointers = pointers(args);
  std::vector<char*> env_pointers = pointers(env);

  // The pipe ends the child gets; the parent's copies close when the start is done.
  UniqueFd child_stdin;
  // If the parent kept this write end, read_more() would never see the end of the child's output.
  UniqueFd child_stdout;
  SpawnFileActions actions;
  if (options.pipe_input) {
    make_pipe(child_stdin, impl_->input);
    posix_spawn_file_actions_adddup2(actions.get(), child_stdin.get(), STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  // A file wins over capture_output; the output end in Impl then stays empty and read_more()
  // returns kEnd at once.
  if (!options.out.empty()) {
    posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, options.out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
  } else if (options.capture_output) {
    make_pipe(impl_->output, child_stdout);
    posix_spawn_file_actions_adddup2(actions.get(), child_stdout.get(), STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  if (!options.err.empty()) {
    posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, options.err.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  // None of the test's other descriptors, such as inheritable process handles it opened.
  posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1);

  const int error = ::posix_spawnp(&impl_->pid, args.at(0).c_str(), actions.get(), nullptr,
                                   arg_pointers.data(), env_pointers.data());
  // posix_spawnp returns the error number itself. Throwing from the constructor skips the
  // destructor, so nothing tries to kill a child that never started, while impl_ still closes its
  // pipe ends.
  if (error != 0) {
    throw std::runtime_error("cannot start " + args[0] + ": error " + std::to_string(error));
  }
}

void ChildProcess::ImplDeleter::operator()(Impl* impl) const { delete impl; }

int ChildProcess::pid() const { return impl_->pid; }

OutputLine::Status ChildProcess::read_more(std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    if (!impl_->output) return OutputLine::Status::kEnd;
    // Rounding up keeps the wait from ending early: 0.4 ms left polls for 1 ms, not 0. A passed
    // deadline polls for 0 ms, which still picks up output already there.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{impl_->output.get(), POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
    if (polled < 0 && errno == EINTR) continue;
    if (polled < 0) return OutputLine::Status::kEnd;
    if (polled == 0) return OutputLine::Status::kTimeout;
    char chunk[4096];
    const ssize_t got = ::read(impl_->output.get(), chunk, sizeof(chunk));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      impl_->output.reset();
      return OutputLine::Status::kEnd;
    }
    pending_.append(chunk, static_cast<std::size_t>(got));
    return OutputLine::Status::kLine;
  }
}

bool ChildProcess::write_input(std::string_view text) {
  while (impl_->input && !text.empty()) {
    // A child that closed its stdin must not end the test with SIGPIPE.
    sigset_t block;
    sigset_t old;
    sigemptyset(&block);
    sigaddset(&block, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &block, &old);
    const ssize_t n = ::write(impl_->input.get(), text.data(), text.size());
    // Saved at once, because the signal calls below can overwrite errno.
    const int write_error = errno;
    if (n < 0 && write_error == EPIPE) {
      // Take the SIGPIPE this write raised before the mask is restored.
      const timespec none{};
      // The zero timeout makes this fail with EAGAIN when no SIGPIPE is pending, so it cannot
      // hang.
      while (::sigtimedwait(&block, nullptr, &none) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (n < 0 && write_error == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return static_cast<bool>(impl_->input);
}

void ChildProcess::close_input() { impl_->input.reset(); }

void ChildProcess::kill() {
  if (!running()) return;
  ::kill(impl_->pid, SIGKILL);
  // Wait until it has ended, but leave it unreaped.
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(impl_->pid), &info, WEXITED | WNOWAIT) != 0 &&
         errno == EINTR) {
  }
}

bool ChildProcess::running() const {
  if (impl_->status) return false;
  // With WNOHANG, waitid returns 0 even when the child has not ended, and si_pid tells the cases
  // apart: 0 while it runs, its id once it has ended.
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(impl_->pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == 0;
}

std::optional<int> ChildProcess::wait_for_exit(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!impl_->status) {
    int status = 0;
    // The child is checked before the deadline, so a timeout of 0 still collects one that has
    // already ended.
    const pid_t done = ::waitpid(impl_->pid, &status, WNOHANG);
    if (done == impl_->pid) {
      // Exit status 3 gives 3; a child ended by SIGKILL, signal 9, gives 128 + 9 = 137.
      impl_->status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (done < 0 && errno != EINTR) break;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return impl_->status;
}

std::optional<std::filesystem::path> find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::filesystem::path candidate = std::filesystem::path(dir) / name;
    // An empty PATH entry, as in "/usr/bin::/bin", is skipped and does not stand for the current
    // directory.
    if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

}  // namespace corvane::testing
