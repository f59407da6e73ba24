// Windows finds the running executable through GetModuleFileNameW.
#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>

#include "base/exe_dir.h"
#include "base/failure.h"
#include "base/grow_buffer.h"

namespace corvane {

std::filesystem::path executable_directory() {
  // A path that does not fit is cut short and fills the buffer; the longest path Windows
  // has is 32767 characters.
  const auto module_file_name = [](wchar_t* buffer,
                                   std::size_t size) -> std::optional<std::size_t> {
    const DWORD length = GetModuleFileNameW(nullptr, buffer, static_cast<DWORD>(size));
    if (length == 0) return std::nullopt;
    return length;
  };
  std::wstring path;
  if (!fill_growing(path, MAX_PATH, 32768, module_file_name)) {
    throw Failure(FailureKind::kExecutablePathUnknown, {});
  }
  return std::filesystem::path(path).parent_path();
}

}  // namespace corvane
