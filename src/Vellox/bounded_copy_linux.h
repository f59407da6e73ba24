// A copy into another process's memory that cannot wait for good. Linux only.
#ifndef CORVANE_VELLOX_BOUNDED_COPY_LINUX_H_
#define CORVANE_VELLOX_BOUNDED_COPY_LINUX_H_

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace vellox::os {

// How long one copy may take before it is given up: far beyond any copy that does not
// wait, and well within the hold's own patience.
inline constexpr std::chrono::milliseconds kCopyPatience{100};

// process_vm_writev of `count` bytes from `from` to `at` in process `pid`, which honours
// the page's protection, done by a short-lived process of this program's own that shares
// its memory: a write that waits for the target's own fault handling (a page it
// write-protected with userfaultfd, while it is held and cannot answer) waits there, and
// after `patience` that process is killed, which ends the wait, and this returns -1 with
// ETIMEDOUT. Bytes before the page that waited may have been written then. Otherwise what
// process_vm_writev returned, with its errno.
ssize_t CopyIntoProcess(pid_t pid, const std::uint8_t* from, std::size_t count, std::uint64_t at,
                        std::chrono::milliseconds patience = kCopyPatience);

}  // namespace vellox::os

#endif  // CORVANE_VELLOX_BOUNDED_COPY_LINUX_H_
