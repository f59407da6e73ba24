/*
 * Writes the bytes under a temporary name in the target's own folder, flushes them, and only then
 * moves the file to its final name, so a partly written file does not appear there. The handle
 * must be closed before the move or a delete, because it is opened with no sharing. A name already
 * taken at the move is reported as kExists and left as it was.
 */
#include <windows.h>

#include <algorithm>

#include "base/file_write.h"
#include "base/unique_handle_win.h"

namespace corvane {

namespace {

std::string reason(DWORD error) { return "error " + std::to_string(error); }

}  // namespace

FileWrite write_new_file(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::path temporary;
  UniqueHandle file;
  for (unsigned attempt = 0; attempt < 100 && !file; ++attempt) {
    // The name is rebuilt from `path` on each attempt because += appends to it. For "a.ini",
    // process 12 and tick 5000, attempt 0 gives "a.ini.12.5000.part".
    temporary = path;
    temporary += L"." + std::to_wstring(::GetCurrentProcessId()) + L"." +
                 std::to_wstring(::GetTickCount64() + attempt) + L".part";
    // CREATE_NEW opens nothing that exists, and no reparse point is followed to make one.
    file = UniqueHandle(::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file && ::GetLastError() != ERROR_FILE_EXISTS) {
      return {FileWrite::Result::kFailed, "cannot create: " + reason(::GetLastError())};
    }
  }
  if (!file) return {FileWrite::Result::kFailed, "cannot create a new file beside it"};
  const auto fail = [&](const std::string& problem) {
    file.reset();
    ::DeleteFileW(temporary.c_str());
    return FileWrite{FileWrite::Result::kFailed, problem};
  };
  for (std::size_t done = 0; done < bytes.size();) {
    DWORD wrote = 0;
    // WriteFile counts in a DWORD, so each call gets at most 1 MiB: 2.5 MiB goes out as 1, 1 and
    // 0.5 when no write falls short.
    const auto piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
    if (!::WriteFile(file.get(), bytes.data() + done, piece, &wrote, nullptr) || wrote == 0) {
      return fail("cannot write: " + reason(::GetLastError()));
    }
    done += wrote;
  }
  if (!::FlushFileBuffers(file.get())) return fail("cannot write: " + reason(::GetLastError()));
  file.reset();
  // Without MOVEFILE_REPLACE_EXISTING the move refuses a name that exists.
  if (!::MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH)) {
    // Saved first, since the delete may overwrite the last error.
    const DWORD error = ::GetLastError();
    ::DeleteFileW(temporary.c_str());
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
      return {FileWrite::Result::kExists, {}};
    }
    return {FileWrite::Result::kFailed, "cannot create: " + reason(error)};
  }
  return {FileWrite::Result::kWritten, {}};
}

}  // namespace corvane
