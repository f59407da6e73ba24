// An owned Windows kernel handle: closed when the owner goes away. Windows only.
#ifndef CORVANE_BASE_UNIQUE_HANDLE_WIN_H_
#define CORVANE_BASE_UNIQUE_HANDLE_WIN_H_

#include <windows.h>

#include <utility>

namespace corvane {

class UniqueHandle {
 public:
  UniqueHandle() noexcept = default;
  // Takes ownership of `handle`. nullptr (a failed OpenProcess) and INVALID_HANDLE_VALUE
  // (a failed CreateFile) both mean none.
  explicit UniqueHandle(HANDLE handle) noexcept : handle_(normal(handle)) {}
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(std::exchange(other.handle_, nullptr));
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { reset(); }

  // nullptr when none is held.
  HANDLE get() const noexcept { return handle_; }
  explicit operator bool() const noexcept { return handle_ != nullptr; }

  // Closes the handle held, if any, and takes `handle`.
  void reset(HANDLE handle = nullptr) noexcept {
    if (handle_ != nullptr) ::CloseHandle(handle_);
    handle_ = normal(handle);
  }

 private:
  static HANDLE normal(HANDLE handle) noexcept {
    return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
  }

  HANDLE handle_ = nullptr;
};

}  // namespace corvane

#endif  // CORVANE_BASE_UNIQUE_HANDLE_WIN_H_
