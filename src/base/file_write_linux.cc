#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "base/file_write.h"
#include "base/unique_fd.h"

namespace corvane {

namespace {

std::string reason(int error) { return std::strerror(error); }

// A name beside `path` that nothing holds yet: the file's own with a mark of this process.
std::filesystem::path temporary_beside(const std::filesystem::path& path, unsigned attempt) {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return path.parent_path() / ("." + path.filename().string() + "." + std::to_string(::getpid()) +
                               "." + std::to_string(now.tv_nsec + attempt) + ".part");
}

}  // namespace

FileWrite write_new_file(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::path temporary;
  UniqueFd file;
  for (unsigned attempt = 0; attempt < 100 && !file; ++attempt) {
    temporary = temporary_beside(path, attempt);
    // O_EXCL with O_CREAT follows no link, not even one at the temporary name.
    file = UniqueFd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!file && errno != EEXIST)
      return {FileWrite::Result::kFailed, "cannot create: " + reason(errno)};
  }
  if (!file) return {FileWrite::Result::kFailed, "cannot create a new file beside it"};
  const auto fail = [&](const std::string& problem) {
    ::unlink(temporary.c_str());
    return FileWrite{FileWrite::Result::kFailed, problem};
  };
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t wrote = ::write(file.get(), bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return fail("cannot write: " + reason(wrote < 0 ? errno : ENOSPC));
    done += static_cast<std::size_t>(wrote);
  }
  if (::fsync(file.get()) != 0) return fail("cannot write: " + reason(errno));
  file.reset();
  // Neither refuses a name that exists, a broken link included, nor follows one; link()
  // serves file systems that cannot rename so.
  if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
    return {FileWrite::Result::kWritten, {}};
  }
  if (errno == EEXIST) {
    ::unlink(temporary.c_str());
    return {FileWrite::Result::kExists, {}};
  }
  if (::link(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    if (error == EEXIST) return {FileWrite::Result::kExists, {}};
    return {FileWrite::Result::kFailed, "cannot create: " + reason(error)};
  }
  ::unlink(temporary.c_str());
  return {FileWrite::Result::kWritten, {}};
}

}  // namespace corvane
