// What a process handle holds on Windows, for platform_win.cc and the Windows tests.
// Windows only; the portable Vellox headers do not include it.
#ifndef CORVANE_VELLOX_PLATFORM_WIN_H_
#define CORVANE_VELLOX_PLATFORM_WIN_H_

#include <windows.h>

#include <utility>

#include "Vellox/platform.h"

namespace vellox {

// An owned kernel handle: closed when the owner goes away. Holds nullptr for none (what
// OpenProcess returns on failure).
class UniqueHandle {
 public:
  UniqueHandle() noexcept = default;
  // Takes ownership of `handle`; nullptr (a failed open) means none.
  explicit UniqueHandle(HANDLE handle) noexcept : handle_(handle) {}
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(std::exchange(other.handle_, nullptr));
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { reset(); }

  HANDLE get() const noexcept { return handle_; }
  explicit operator bool() const noexcept { return handle_ != nullptr; }

  void reset(HANDLE handle = nullptr) noexcept {
    if (handle_ != nullptr) ::CloseHandle(handle_);
    handle_ = handle;
  }

 private:
  HANDLE handle_ = nullptr;
};

namespace os {

// A process handle from OpenProcess; never empty inside a ProcessHandle.
struct ProcessHandle::Native {
  UniqueHandle handle;
};

}  // namespace os
}  // namespace vellox

#endif  // CORVANE_VELLOX_PLATFORM_WIN_H_
