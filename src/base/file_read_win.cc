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
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(raw, &size)) return failed("cannot read: " + last_error_text());
  const ReadSome read_some = [raw](char* buffer, std::size_t room) -> ReadSome::result_type {
    DWORD got = 0;
    const auto asked = static_cast<DWORD>(std::min<std::size_t>(room, 1u << 30));
    if (!ReadFile(raw, buffer, asked, &got, nullptr)) return "cannot read: " + last_error_text();
    return std::size_t{got};
  };
  return read_to_end(static_cast<std::uint64_t>(size.QuadPart), limit, read_some);
}

}  // namespace corvane
