// Linux reads corvane.ini through one descriptor, checked before any byte is read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "base/file_read.h"
#include "base/unique_fd.h"

namespace corvane {
namespace {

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
  const UniqueFd file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!file) return failed(std::string("cannot open: ") + std::strerror(errno));
  struct stat info {};
  if (fstat(file.get(), &info) != 0)
    return failed(std::string("cannot open: ") + std::strerror(errno));
  if (!S_ISREG(info.st_mode))
    return failed(std::string("not a regular file (") + file_type(info.st_mode) + ")");
  const ReadSome read_some = [&file](char* buffer, std::size_t room) -> ReadSome::result_type {
    for (;;) {
      const ssize_t n = read(file.get(), buffer, room);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) return std::string("cannot read: ") + std::strerror(errno);
    }
  };
  return read_to_end(static_cast<std::uint64_t>(info.st_size), limit, read_some);
}

}  // namespace corvane
