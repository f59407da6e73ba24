// Windows reads corvane.ini through one handle, checked before any byte is read.
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include "base/file_read.h"
#include "base/unique_handle_win.h"

namespace corvane {
namespace {

std::string last_error_text() {
  return std::system_category().message(static_cast<int>(GetLastError()));
}

const char* file_type(DWORD type) {
  switch (type) {
    case FILE_TYPE_CHAR:
      return "character device";
    case FILE_TYPE_PIPE:
      return "pipe";
    default:
      return "unknown type";
  }
}

FileRead failed(std::string problem) { return FileRead{std::nullopt, std::move(problem)}; }

}  // namespace

FileRead read_regular_file(const std::filesystem::path& path, std::size_t limit) {
  // FILE_FLAG_BACKUP_SEMANTICS opens a directory too, so that it is refused below as what
  // it is; without it the open fails with "Access denied", which points at the wrong fault.
  HANDLE raw =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (raw == INVALID_HANDLE_VALUE) return failed("cannot open: " + last_error_text());
  const UniqueHandle file(raw);
  const DWORD type = GetFileType(raw);
  if (type != FILE_TYPE_DISK)
    return failed(std::string("not a regular file (") + file_type(type) + ")");
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(raw, &info)) return failed("cannot open: " + last_error_text());
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return failed("not a regular file (directory)");
  }
  const std::string too_large = "larger than " + describe_size(limit);
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(raw, &size)) return failed("cannot read: " + last_error_text());
  if (static_cast<unsigned long long>(size.QuadPart) > limit) return failed(too_large);

  // The size may change while reading, so read up to one byte past the limit rather
  // than trusting it.
  std::string bytes(static_cast<std::size_t>(size.QuadPart) + 1, '\0');
  std::size_t have = 0;
  for (;;) {
    if (have == bytes.size()) {
      if (bytes.size() > limit) return failed(too_large);
      bytes.resize(std::min(limit + 1, bytes.size() * 2));
    }
    DWORD got = 0;
    const auto room = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - have, 1u << 30));
    if (!ReadFile(raw, bytes.data() + have, room, &got, nullptr)) {
      return failed("cannot read: " + last_error_text());
    }
    if (got == 0) break;
    have += got;
  }
  bytes.resize(have);
  return FileRead{std::move(bytes), {}};
}

}  // namespace corvane
