// This test program as the Windows tests see it from outside: its executable's path and
// the addresses of its own buffers.
#ifndef CORVANE_TESTS_VELLOX_OWN_EXECUTABLE_WIN_H_
#define CORVANE_TESTS_VELLOX_OWN_EXECUTABLE_WIN_H_

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "Vellox/platform.h"

namespace vellox::os {

inline std::filesystem::path own_executable() {
  std::wstring path(32768, L'\0');
  path.resize(::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return path;
}

inline Address address_of(const void* pointer) { return reinterpret_cast<std::uintptr_t>(pointer); }

}  // namespace vellox::os

#endif  // CORVANE_TESTS_VELLOX_OWN_EXECUTABLE_WIN_H_
