// What a process handle holds, for the Linux files of Vellox beside platform_linux.cc.
// Linux only.
#ifndef CORVANE_VELLOX_PROCESS_DIR_LINUX_H_
#define CORVANE_VELLOX_PROCESS_DIR_LINUX_H_

#include "Vellox/platform.h"

namespace vellox::os {

// The descriptor of /proc/<pid> that `process` holds, tied to that one process; -1 for an
// empty handle. Owned by the handle: valid while it is.
int ProcessDirectory(const ProcessHandle& process);

// The id of the process `process` was opened for; 0 for an empty handle. Names that
// process only while it runs: ask ProcessIsRunning after using it.
ProcessId HandleProcessId(const ProcessHandle& process);

}  // namespace vellox::os

#endif  // CORVANE_VELLOX_PROCESS_DIR_LINUX_H_
