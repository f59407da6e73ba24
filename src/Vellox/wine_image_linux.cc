#include "Vellox/wine_image_linux.h"

#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstdio>

#include "Vellox/unique_fd.h"

namespace vellox::os {

namespace {

constexpr std::string_view kDeleted = " (deleted)";

std::string_view file_name_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool ends_with_exe(std::string_view name) {
  constexpr std::string_view kExe = ".exe";
  if (name.size() <= kExe.size()) return false;
  const std::string_view end = name.substr(name.size() - kExe.size());
  for (std::size_t i = 0; i < kExe.size(); ++i) {
    const char c = end[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != kExe[i]) return false;
  }
  return true;
}

// One line of a maps file: "start-end perms offset major:minor inode   path". The path
// runs to the end of the line and may hold blanks. False for another shape and for
// memory that no file backs.
bool parse_line(const std::string& line, WineImage& image, std::uint64_t& offset) {
  std::uint64_t start = 0;
  unsigned major_id = 0;
  unsigned minor_id = 0;
  std::uint64_t inode = 0;
  int path_at = 0;
  if (std::sscanf(line.c_str(), "%" SCNx64 "-%*x %*s %" SCNx64 " %x:%x %" SCNu64 " %n", &start,
                  &offset, &major_id, &minor_id, &inode, &path_at) != 5 ||
      inode == 0 || path_at <= 0 || static_cast<std::size_t>(path_at) >= line.size()) {
    return false;
  }
  image.base = start;
  image.path = line.substr(static_cast<std::size_t>(path_at));
  if (image.path.ends_with(kDeleted)) image.path.resize(image.path.size() - kDeleted.size());
  image.device = makedev(major_id, minor_id);
  image.inode = static_cast<ino_t>(inode);
  return true;
}

}  // namespace

bool IsWineLoader(std::string_view exe_path) {
  const std::string_view name = file_name_of(exe_path);
  return name == "wine" || name == "wine64" || name == "wine-preloader" ||
         name == "wine64-preloader";
}

std::optional<WineImage> FindWineImage(std::string_view maps) {
  // The file runs in address order, so the first match is the lowest.
  while (!maps.empty()) {
    const std::size_t end = maps.find('\n');
    const std::string line(maps.substr(0, end));
    maps.remove_prefix(end == std::string_view::npos ? maps.size() : end + 1);
    WineImage image;
    std::uint64_t offset = 0;
    if (parse_line(line, image, offset) && offset == 0 && ends_with_exe(file_name_of(image.path))) {
      return image;
    }
  }
  return std::nullopt;
}

std::optional<WineImage> WineImageOf(int dir, const char* maps_path) {
  const UniqueFd fd(::openat(dir, maps_path, O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  std::string maps;
  std::array<char, 16384> chunk{};
  for (;;) {
    const ssize_t got = ::read(fd.get(), chunk.data(), chunk.size());
    if (got == 0) break;
    if (got < 0 && errno != EINTR) return std::nullopt;
    if (got > 0) maps.append(chunk.data(), static_cast<std::size_t>(got));
  }
  return FindWineImage(maps);
}

}  // namespace vellox::os
