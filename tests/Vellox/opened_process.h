// Process records as the tests of the memory operations start from.
#ifndef CORVANE_TESTS_VELLOX_OPENED_PROCESS_H_
#define CORVANE_TESTS_VELLOX_OPENED_PROCESS_H_

#include <cstdint>

#include "Vellox/Vellox.h"

namespace vellox {

// A record as the search leaves it: the id and a query handle.
inline Process found(std::int64_t pid) {
  Process process;
  process.name = "quorrix-standin";
  process.pid = pid;
  process.handle = os::OpenProcessById(os::kQueryInformation, static_cast<ProcessId>(pid));
  return process;
}

inline Process opened(std::int64_t pid) {
  Process process = found(pid);
  process.open();
  return process;
}

}  // namespace vellox

#endif  // CORVANE_TESTS_VELLOX_OPENED_PROCESS_H_
