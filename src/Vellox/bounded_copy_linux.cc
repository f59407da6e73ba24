#include "Vellox/bounded_copy_linux.h"

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>

#include "base/unique_fd.h"

namespace vellox::os {

namespace {

// What the copying process is given and gives back, in the memory it shares.
struct Copy {
  pid_t pid = 0;
  iovec local{};
  iovec remote{};
  std::atomic<long> result{-1};
  std::atomic<int> error{0};
};

// Runs in the copying process, on a stack of its own and with this program's thread
// storage: one system call and no library state, and nothing a sanitizer would track.
__attribute__((no_sanitize("address", "undefined"))) int copy_there(void* argument) {
  auto* copy = static_cast<Copy*>(argument);
  const long moved =
      ::syscall(SYS_process_vm_writev, copy->pid, &copy->local, 1UL, &copy->remote, 1UL, 0UL);
  copy->error.store(moved < 0 ? errno : 0);
  copy->result.store(moved);
  return 0;
}

// A stack for the copying process, unmapped on every way out.
class Stack {
 public:
  static constexpr std::size_t kSize = std::size_t{64} * 1024;
  Stack()
      : base_(::mmap(nullptr, kSize, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0)) {}
  ~Stack() {
    if (base_ != MAP_FAILED) ::munmap(base_, kSize);
  }
  Stack(const Stack&) = delete;
  Stack& operator=(const Stack&) = delete;
  bool ok() const { return base_ != MAP_FAILED; }
  void* top() const { return static_cast<char*>(base_) + kSize; }

 private:
  void* base_;
};

}  // namespace

ssize_t CopyIntoProcess(pid_t pid, const std::uint8_t* from, std::size_t count, std::uint64_t at,
                        std::chrono::milliseconds patience) {
  Copy copy;
  copy.pid = pid;
  copy.local = {const_cast<std::uint8_t*>(from), count};
  // An address in the other process, never dereferenced here.
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  copy.remote = {reinterpret_cast<void*>(static_cast<std::uintptr_t>(at)), count};
  const Stack stack;
  if (!stack.ok()) return -1;
  // Its own process, not a thread: a thread that waits in the kernel cannot be ended on
  // its own, a process can. It shares the memory and ends with no signal to this one.
  int pidfd = -1;
  const pid_t copier = ::clone(copy_there, stack.top(), CLONE_VM | CLONE_PIDFD, &copy, &pidfd);
  if (copier < 0) return -1;
  const corvane::UniqueFd ended(pidfd);
  const auto deadline = std::chrono::steady_clock::now() + patience;
  bool done = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd watch{ended.get(), POLLIN, 0};
    const int ready = ::poll(&watch, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
    if (ready > 0) {
      done = true;
      break;
    }
    if (ready < 0 && errno == EINTR) continue;
    if (left.count() <= 0 || ready < 0) break;
  }
  if (!done) ::kill(copier, SIGKILL);
  while (::waitpid(copier, nullptr, __WALL) < 0 && errno == EINTR) {
  }
  if (!done) {
    errno = ETIMEDOUT;
    return -1;
  }
  errno = copy.error.load();
  return copy.result.load();
}

}  // namespace vellox::os
