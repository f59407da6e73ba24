// Owns a POSIX file descriptor for the Linux test helpers and closes it when it goes.
#ifndef CORVANE_TESTS_SUPPORT_FD_H_
#define CORVANE_TESTS_SUPPORT_FD_H_

#include <unistd.h>

namespace corvane::testing {

class Fd {
 public:
  Fd() = default;
  // Takes `fd`; a negative value (a failed open) means none.
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Closes the descriptor held, if any, and takes `fd`.
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

}  // namespace corvane::testing

#endif  // CORVANE_TESTS_SUPPORT_FD_H_
