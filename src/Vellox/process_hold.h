// Every thread of another process held still for a short span, so that what was read
// from its memory stays true until the span ends: nothing in the process can change a
// pointer, a protection or a check word meanwhile.
#ifndef CORVANE_VELLOX_PROCESS_HOLD_H_
#define CORVANE_VELLOX_PROCESS_HOLD_H_

#include <chrono>

#include "Vellox/platform.h"

namespace vellox {

class ProcessHold {
 public:
  enum class Result {
    kHeld,
    kRefused,      // the system refused to hold a thread, or to list them (error() tells why)
    kTooSlow,      // a thread did not stop in time: busy in the system (Linux: in vfork)
    kInterrupted,  // a request to end this program came while the hold was being taken
  };

  // How long one thread may take to stop once asked, and the whole hold, whatever the
  // number of threads: the emulator's threads already held stand still meanwhile.
  static constexpr std::chrono::milliseconds kThreadPatience{100};
  static constexpr std::chrono::milliseconds kHoldPatience{250};

  // Holds every thread of `process`: lists its threads, asks each to stop, then waits for
  // all of them, and lists them again until a listing shows none that is not held (a
  // thread may start others before it is held). All or nothing: when a thread cannot be
  // held, a thread has not stopped within kThreadPatience of being asked or the hold
  // within kHoldPatience, or os::InterruptsHeld::came() turns true meanwhile, every
  // thread held so far is let go before this returns and held() is false. The threads go
  // on when the object goes. The holding is done by a thread of this program kept for it
  // (os::HeldThread ties a thread to the one that held it): a thread that was asked but
  // never stopped is let go only when that thread ends, which it then does. One hold at a
  // time in a program; make and destroy it on one thread.
  explicit ProcessHold(const os::ProcessHandle& process);
  ~ProcessHold();
  ProcessHold(const ProcessHold&) = delete;
  ProcessHold& operator=(const ProcessHold&) = delete;

  bool held() const noexcept { return result_ == Result::kHeld; }
  Result result() const noexcept { return result_; }
  // The platform's error code of a refusal; 0 otherwise.
  os::ErrorCode error() const noexcept { return error_; }
  // Once held, the memory protection keys that any held thread may not access or write:
  // the threads' os::HeldThread::key_rights() together (a bit set in any is set here); 0
  // where there are no such keys.
  std::uint32_t key_rights() const noexcept { return key_rights_; }

 private:
  Result result_ = Result::kRefused;
  os::ErrorCode error_ = 0;
  std::uint32_t key_rights_ = 0;
};

}  // namespace vellox

#endif  // CORVANE_VELLOX_PROCESS_HOLD_H_
