// Every thread of another process held still for a short span, so that what was read
// from its memory stays true until the span ends: nothing in the process can change a
// pointer, a protection or a check word meanwhile.
#ifndef CORVANE_VELLOX_PROCESS_HOLD_H_
#define CORVANE_VELLOX_PROCESS_HOLD_H_

#include <vector>

#include "Vellox/platform.h"

namespace vellox {

class ProcessHold {
 public:
  // Holds every thread of `process`: lists its threads and holds each, and lists them
  // again until a listing shows none that is not held (a thread may start others before
  // it is held). All or nothing: when a thread cannot be held, or the threads cannot be
  // listed, every thread held so far is let go at once and held() is false, with
  // error() telling why. The threads go on when the object goes. Make and destroy it on
  // one thread of this process.
  explicit ProcessHold(const os::ProcessHandle& process);

  bool held() const noexcept { return held_; }
  // The platform's error code of the refusal; 0 when held.
  os::ErrorCode error() const noexcept { return error_; }

 private:
  std::vector<os::HeldThread> threads_;
  bool held_ = false;
  os::ErrorCode error_ = 0;
};

}  // namespace vellox

#endif  // CORVANE_VELLOX_PROCESS_HOLD_H_
