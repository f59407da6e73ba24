// What a process handle holds on Windows, for platform_win.cc and the Windows tests.
// Windows only; the portable Vellox headers do not include it.
#ifndef CORVANE_VELLOX_PLATFORM_WIN_H_
#define CORVANE_VELLOX_PLATFORM_WIN_H_

#include <windows.h>

#include "Vellox/platform.h"
#include "base/unique_handle_win.h"

namespace vellox {

using corvane::UniqueHandle;

namespace os {

// A process handle from OpenProcess; never empty inside a ProcessHandle.
struct ProcessHandle::Native {
  UniqueHandle handle;
};

}  // namespace os
}  // namespace vellox

#endif  // CORVANE_VELLOX_PLATFORM_WIN_H_
