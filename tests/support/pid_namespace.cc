#include "pid_namespace.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>

#include "base/unique_fd.h"

namespace corvane::testing {
namespace {

constexpr int kReported = 0;

void write_all(int fd, const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;
    done += static_cast<std::size_t>(wrote);
  }
}

std::string read_all(int fd) {
  std::string text;
  char chunk[1024];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof(chunk));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return text;
    text.append(chunk, static_cast<std::size_t>(got));
  }
}

int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The namespace's init: a /proc of its own, then the body. Never returns.
[[noreturn]] void run_as_init(const std::function<std::string()>& body, int report) {
  std::string result;
  // Keep the new /proc out of the parent's mount namespace.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) {
    result = skip(std::string("cannot mount a private /proc: ") + std::strerror(errno));
  } else {
    try {
      result = body();
    } catch (const std::exception& error) {
      result = std::string("threw: ") + error.what();
    } catch (...) {
      result = "threw";
    }
  }
  write_all(report, result);
  ::_exit(kReported);
}

}  // namespace

NamespaceRun run_in_pid_namespace(const std::function<std::string()>& body) {
  if (::geteuid() != 0) return {false, true, "needs root for a private pid namespace"};
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return {false, false, "no pipe"};
  UniqueFd read_end(fds[0]);
  UniqueFd write_end(fds[1]);

  // unshare() moves only the children of the caller into the new pid namespace, so a
  // helper process unshares and forks the namespace's init.
  const pid_t helper = ::fork();
  if (helper < 0) return {false, false, "fork failed"};
  if (helper == 0) {
    read_end.reset();
    if (::unshare(CLONE_NEWPID | CLONE_NEWNS) != 0) {
      write_all(write_end.get(),
                skip(std::string("no private pid namespace: ") + std::strerror(errno)));
      ::_exit(kReported);
    }
    const pid_t init = ::fork();
    if (init == 0) run_as_init(body, write_end.get());
    write_end.reset();
    ::_exit(init < 0 ? 1 : wait_for(init));
  }
  write_end.reset();
  const std::string result = read_all(read_end.get());
  const int status = wait_for(helper);
  if (status != kReported) {
    return {false, false, "the namespace's init died (status " + std::to_string(status) + ")"};
  }
  if (result.rfind(kSkipPrefix, 0) == 0) {
    return {false, true, result.substr(std::strlen(kSkipPrefix))};
  }
  return {result.empty(), false, result};
}

bool give_next_process_id(int pid) {
  // The kernel hands out the id after the last one it gave.
  std::ofstream last("/proc/sys/kernel/ns_last_pid");
  last << pid - 1;
  last.close();
  return static_cast<bool>(last);
}

}  // namespace corvane::testing
