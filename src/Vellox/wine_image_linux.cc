#include "Vellox/wine_image_linux.h"

#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <functional>
#include <utility>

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
// runs to the end of the line and may hold blanks; anonymous memory has inode 0 and may
// have none.
struct MapsLine {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  char perms[5] = {};
  std::uint64_t offset = 0;
  dev_t device = 0;
  ino_t inode = 0;
  std::string path;  // without a trailing " (deleted)"

  bool executable() const { return perms[2] == 'x'; }
  bool is_private() const { return perms[3] == 'p'; }
};

std::optional<MapsLine> parse_line(std::string_view text) {
  const std::string line(text);
  MapsLine parsed;
  unsigned major_id = 0;
  unsigned minor_id = 0;
  std::uint64_t inode = 0;
  int path_at = 0;
  if (std::sscanf(line.c_str(), "%" SCNx64 "-%" SCNx64 " %4s %" SCNx64 " %x:%x %" SCNu64 " %n",
                  &parsed.start, &parsed.end, parsed.perms, &parsed.offset, &major_id, &minor_id,
                  &inode, &path_at) != 7 ||
      path_at <= 0) {
    return std::nullopt;
  }
  parsed.device = makedev(major_id, minor_id);
  parsed.inode = static_cast<ino_t>(inode);
  parsed.path = line.substr(static_cast<std::size_t>(path_at));
  if (parsed.path.ends_with(kDeleted)) parsed.path.resize(parsed.path.size() - kDeleted.size());
  return parsed;
}

// Recognises an image among the lines of a maps file, fed in address order: a header
// line of a wanted file, then the run of lines that follow it without a gap, until one of
// them is executable (an image) or the run ends (no image: look on).
class ImageScanner {
 public:
  // `wanted` tells a file name that may be the image's; it is asked first of a line's
  // whole text (without " (deleted)"), so that most lines are never parsed.
  explicit ImageScanner(std::function<bool(std::string_view)> wanted)
      : wanted_(std::move(wanted)) {}

  // True once the image is recognised; image() holds it then.
  bool take(std::string_view text) {
    if (header_) {
      const std::optional<MapsLine> line = parse_line(text);
      const bool same_run =
          line && line->start == run_end_ &&
          (line->inode == 0 || (line->device == header_->device && line->inode == header_->inode));
      if (same_run) {
        run_end_ = line->end;
        if (!line->executable()) return false;
        image_ =
            WineImage{header_->start, std::move(header_->path), header_->device, header_->inode};
        return true;
      }
      header_.reset();  // a gap or another file: this line may start the next candidate
    }
    std::string_view path_end = text;
    if (path_end.ends_with(kDeleted)) path_end.remove_suffix(kDeleted.size());
    if (!wanted_(path_end)) return false;
    std::optional<MapsLine> line = parse_line(text);
    if (line && line->inode != 0 && line->offset == 0 && line->is_private() &&
        !line->executable() && wanted_(file_name_part(line->path, "/"))) {
      run_end_ = line->end;
      header_ = std::move(line);
    }
    return false;
  }

  std::optional<WineImage>& image() { return image_; }

 private:
  std::function<bool(std::string_view)> wanted_;
  std::optional<MapsLine> header_;  // the header line of the image looked at
  std::uint64_t run_end_ = 0;       // where the next line must start to belong to it
  std::optional<WineImage> image_;
};

// The name test for the program's image: any ".exe".
bool exe_file(std::string_view text) { return ends_with_exe(text); }

// The image recognised in `maps` by a scanner of `wanted` file names.
std::optional<WineImage> scan(std::string_view maps, std::function<bool(std::string_view)> wanted) {
  ImageScanner scanner(std::move(wanted));
  while (!maps.empty()) {
    const std::size_t end = maps.find('\n');
    const std::string_view line = maps.substr(0, end);
    maps.remove_prefix(end == std::string_view::npos ? maps.size() : end + 1);
    if (scanner.take(line)) return std::move(scanner.image());
  }
  return std::nullopt;
}

}  // namespace

bool IsWineLoader(std::string_view exe_path) {
  const std::string_view name = file_name_part(exe_path, "/");
  return name == "wine" || name == "wine64" || name == "wine-preloader" ||
         name == "wine64-preloader";
}

std::optional<WineImage> FindWineImage(std::string_view maps) { return scan(maps, exe_file); }

bool MapsLineNamesFile(std::string_view line, std::string_view file_name) {
  if (line.ends_with(kDeleted)) line.remove_suffix(kDeleted.size());
  return line.size() > file_name.size() && line.ends_with(file_name) &&
         line[line.size() - file_name.size() - 1] == '/';
}

std::optional<WineImage> FindWineModule(std::string_view maps, std::string_view file_name) {
  // Asked of a line's text and of the file name itself.
  return scan(maps, [file_name](std::string_view text) {
    return text == file_name || MapsLineNamesFile(text, file_name);
  });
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
  ImageScanner scanner(exe_file);
  if (!ReadMapsUntil(dir, maps_path, [&](std::string_view line) { return scanner.take(line); })) {
    return std::nullopt;
  }
  return std::move(scanner.image());
}

}  // namespace vellox::os
