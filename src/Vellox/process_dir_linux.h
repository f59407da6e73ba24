// The /proc directory a process handle holds, for the Linux files of Vellox that read
// more of it than platform_linux.cc does. Linux only.
#ifndef CORVANE_VELLOX_PROCESS_DIR_LINUX_H_
#define CORVANE_VELLOX_PROCESS_DIR_LINUX_H_

#include "Vellox/platform.h"

namespace vellox::os {

// The descriptor of /proc/<pid> that `process` holds, tied to that one process; -1 for an
// empty handle. Owned by the handle: valid while it is.
int ProcessDirectory(const ProcessHandle& process);

}  // namespace vellox::os

#endif  // CORVANE_VELLOX_PROCESS_DIR_LINUX_H_
