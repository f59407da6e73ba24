// Linux finds the running executable through /proc/self/exe.
#include <unistd.h>

#include <cstddef>
#include <optional>
#include <string>

#include "base/exe_dir.h"
#include "base/failure.h"
#include "base/grow_buffer.h"

namespace corvane {

std::filesystem::path executable_directory() {
  // readlink does not say how long the target is.
  const auto read_link = [](char* buffer, std::size_t size) -> std::optional<std::size_t> {
    const ssize_t length = readlink("/proc/self/exe", buffer, size);
    if (length < 0) return std::nullopt;
    return static_cast<std::size_t>(length);
  };
  std::string path;
  if (!fill_growing(path, 256, std::size_t{1} << 20, read_link)) {
    throw Failure(FailureKind::kExecutablePathUnknown, {});
  }
  return std::filesystem::path(path).parent_path();
}

}  // namespace corvane
