#include "Vellox/wine_image_linux.h"

#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstdio>

#include "base/file_name.h"
#include "base/unique_fd.h"

namespace vellox::os {

using corvane::file_name_part;
using corvane::UniqueFd;

namespace {

constexpr std::string_view kDeleted = " (deleted)";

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

// The image that one line of a maps file shows: an ".exe" mapped from its start.
std::optional<WineImage> image_in_line(std::string_view line) {
  // Nearly every line names no ".exe" at its end; only those that do are parsed.
  std::string_view path_end = line;
  if (path_end.ends_with(kDeleted)) path_end.remove_suffix(kDeleted.size());
  if (!ends_with_exe(path_end)) return std::nullopt;
  WineImage image;
  std::uint64_t offset = 0;
  if (!parse_line(std::string(line), image, offset) || offset != 0 ||
      !ends_with_exe(file_name_part(image.path, "/"))) {
    return std::nullopt;
  }
  return image;
}

}  // namespace

bool IsWineLoader(std::string_view exe_path) {
  const std::string_view name = file_name_part(exe_path, "/");
  return name == "wine" || name == "wine64" || name == "wine-preloader" ||
         name == "wine64-preloader";
}

std::optional<WineImage> FindWineImage(std::string_view maps) {
  // The file runs in address order, so the first match is the lowest.
  while (!maps.empty()) {
    const std::size_t end = maps.find('\n');
    const std::string_view line = maps.substr(0, end);
    maps.remove_prefix(end == std::string_view::npos ? maps.size() : end + 1);
    if (std::optional<WineImage> image = image_in_line(line)) return image;
  }
  return std::nullopt;
}

bool ReadMapsUntil(int dir, const char* maps, const std::function<bool(std::string_view)>& take) {
  const UniqueFd fd(::openat(dir, maps, O_RDONLY | O_CLOEXEC));
  if (!fd) return false;
  // A part at a time: what is looked for lies early in the file, and each line past it
  // would cost the kernel a mapping to describe.
  std::string lines;  // the part of the file read but not yet looked at
  std::array<char, 4096> chunk{};
  for (;;) {
    const ssize_t got = ::read(fd.get(), chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return !lines.empty() && take(lines);  // a last line without a line break
    lines.append(chunk.data(), static_cast<std::size_t>(got));
    std::size_t start = 0;
    for (std::size_t end; (end = lines.find('\n', start)) != std::string::npos; start = end + 1) {
      if (take(std::string_view(lines).substr(start, end - start))) return true;
    }
    lines.erase(0, start);
  }
}

std::optional<WineImage> WineImageOf(int dir, const char* maps_path) {
  std::optional<WineImage> image;
  ReadMapsUntil(dir, maps_path, [&](std::string_view line) {
    image = image_in_line(line);
    return image.has_value();
  });
  return image;
}

}  // namespace vellox::os
