#include "Vellox/process_hold.h"

#include <set>

namespace vellox {

ProcessHold::ProcessHold(const os::ProcessHandle& process) {
  std::set<os::ThreadId> seen;
  std::vector<os::ThreadId> listed;
  for (;;) {
    if (!os::ListThreadIds(process, listed)) break;
    bool new_thread = false;
    for (const os::ThreadId thread : listed) {
      if (!seen.insert(thread).second) continue;
      new_thread = true;
      os::HeldThread held(process, thread);
      if (held.state() == os::HeldThread::State::kRefused) {
        error_ = os::LastError();
        threads_.clear();
        return;
      }
      if (held.state() == os::HeldThread::State::kHeld) threads_.push_back(std::move(held));
    }
    // Every thread listed is held or gone; one that is held starts no other.
    if (!new_thread) {
      held_ = !threads_.empty();
      return;
    }
  }
  error_ = os::LastError();
  threads_.clear();
}

}  // namespace vellox
