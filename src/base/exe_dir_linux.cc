// Linux finds the running executable through /proc/self/exe.
#include <unistd.h>

#include <string>

#include "base/exe_dir.h"
#include "base/failure.h"

namespace corvane {

std::filesystem::path executable_directory() {
  // readlink does not say how long the target is, so grow the buffer until it fits.
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) throw Failure("ExecutablePathUnknown", {});
    if (static_cast<std::size_t>(length) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(length));
      return std::filesystem::path(buffer).parent_path();
    }
    if (buffer.size() > (std::size_t{1} << 20)) throw Failure("ExecutablePathUnknown", {});
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace corvane
