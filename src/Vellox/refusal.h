// Why no process of a name could be opened: the processes that seem to be it but refuse
// memory access, and what this system says about allowing that access. For explaining a
// failed search only; never used to find or attach to a process.
#ifndef CORVANE_VELLOX_REFUSAL_H_
#define CORVANE_VELLOX_REFUSAL_H_

#include <string>
#include <string_view>
#include <vector>

#include "Vellox/platform.h"

namespace vellox {

// A process that seems to run the executable searched for but whose memory may not be
// opened, or cannot be reached because it is wider than this program.
struct RefusedProcess {
  os::ProcessId pid = 0;
  std::string name;    // its executable's file name, as far as it could be learnt
  std::string owner;   // the user it runs as; empty when unknown
  std::string reason;  // the platform's text for the refusal; empty when wider
  bool wider = false;  // a 64-bit process that this 32-bit program cannot read
  // It forbids every other process of its user to read it (os::ForbidsReaders): running
  // Corvane as that user does not help.
  bool forbids_readers = false;
};

// The processes that `process_name` (matched as by Vellox::get_process_by_name) seems to
// name but whose memory may not be opened or reached (os::IsBeyondReach). Their names come from
// sources that need no access and that a process may set itself, so they serve only to explain.
// Empty when there are none or the listing fails; never throws VelloxError.
std::vector<RefusedProcess> find_refused(std::string_view process_name);

// As above, looking only at the processes `ids` (for instance a search's `unchecked`).
std::vector<RefusedProcess> find_refused(std::string_view process_name,
                                         const std::vector<os::ProcessId>& ids);

// The file name of process `pid`'s executable, or a guess at it when that cannot be read
// (name_executable); empty when neither can be learnt. Only for naming a process to the
// operator.
std::string program_name(os::ProcessId pid);

}  // namespace vellox

#endif  // CORVANE_VELLOX_REFUSAL_H_
