// Linux reads corvane.ini through one descriptor, checked before any byte is read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "base/file_read.h"

namespace corvane {
namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

const char* file_type(mode_t mode) {
  if (S_ISDIR(mode)) return "directory";
  if (S_ISFIFO(mode)) return "FIFO";
  if (S_ISCHR(mode)) return "character device";
  if (S_ISBLK(mode)) return "block device";
  if (S_ISSOCK(mode)) return "socket";
  return "unknown type";
}

FileRead failed(std::string problem) { return FileRead{std::nullopt, std::move(problem)}; }

}  // namespace

FileRead read_regular_file(const std::filesystem::path& path, std::size_t limit) {
  // O_NONBLOCK: opening a FIFO or a terminal must not wait for the other side; it is
  // refused below anyway.
  const Descriptor file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) return failed(std::string("cannot open: ") + std::strerror(errno));
  struct stat info {};
  if (fstat(file.get(), &info) != 0)
    return failed(std::string("cannot open: ") + std::strerror(errno));
  if (!S_ISREG(info.st_mode))
    return failed(std::string("not a regular file (") + file_type(info.st_mode) + ")");
  const std::string too_large = "larger than " + describe_size(limit);
  if (static_cast<std::uint64_t>(info.st_size) > limit) return failed(too_large);

  // The size may change while reading (or be reported as 0, as in /proc), so read up to
  // one byte past the limit rather than trusting st_size.
  std::string bytes(static_cast<std::size_t>(info.st_size) + 1, '\0');
  std::size_t have = 0;
  for (;;) {
    if (have == bytes.size()) {
      if (bytes.size() > limit) return failed(too_large);
      bytes.resize(std::min(limit + 1, bytes.size() * 2));
    }
    const ssize_t n = read(file.get(), bytes.data() + have, bytes.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failed(std::string("cannot read: ") + std::strerror(errno));
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  bytes.resize(have);
  return FileRead{std::move(bytes), {}};
}

}  // namespace corvane
