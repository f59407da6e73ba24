// Windows finds the running executable through GetModuleFileNameW.
#include <windows.h>

#include <string>

#include "base/exe_dir.h"
#include "base/failure.h"

namespace corvane {

std::filesystem::path executable_directory() {
  // A path that does not fit is cut short and fills the buffer; grow it until it fits,
  // up to the longest path Windows has (32767 characters).
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) throw Failure("ExecutablePathUnknown", {});
    if (length < buffer.size()) {
      buffer.resize(length);
      return std::filesystem::path(buffer).parent_path();
    }
    if (buffer.size() >= 32768) throw Failure("ExecutablePathUnknown", {});
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace corvane
