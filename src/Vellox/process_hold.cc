#include "Vellox/process_hold.h"

#include <algorithm>
#include <set>
#include <vector>

namespace vellox {
namespace {

using Clock = std::chrono::steady_clock;

// Every thread of the process held, or why not; the held ones in `held`.
class Taking {
 public:
  Taking(const os::ProcessHandle& process, std::vector<os::HeldThread>& held)
      : process_(process), held_(held) {}

  ProcessHold::Result take(os::ErrorCode& error) {
    const Clock::time_point hold_deadline = Clock::now() + ProcessHold::kHoldPatience;
    std::set<os::ThreadId> seen;
    std::vector<os::ThreadId> listed;
    for (;;) {
      if (!os::ListThreadIds(process_, listed)) {
        error = os::LastError();
        return ProcessHold::Result::kRefused;
      }
      // Every thread new to this listing is asked first, then all are waited for at
      // once: the pause of the first is the time to ask the last, not the sum of waits.
      bool new_thread = false;
      std::vector<os::HeldThread> asked;
      for (const os::ThreadId thread : listed) {
        if (!seen.insert(thread).second) continue;
        new_thread = true;
        os::HeldThread stopping(process_, thread);
        if (stopping.state() == os::HeldThread::State::kRefused) {
          error = os::LastError();
          return ProcessHold::Result::kRefused;
        }
        if (stopping.state() == os::HeldThread::State::kStopping) {
          asked.push_back(std::move(stopping));
        }
      }
      // Every thread listed is held or gone; one that is held starts no other.
      if (!new_thread) {
        return held_.empty() ? ProcessHold::Result::kRefused : ProcessHold::Result::kHeld;
      }
      const Clock::time_point deadline =
          std::min(Clock::now() + ProcessHold::kThreadPatience, hold_deadline);
      const ProcessHold::Result waited = wait_for(asked, deadline);
      if (waited != ProcessHold::Result::kHeld) return waited;
    }
  }

 private:
  // Moves each thread of `asked` into held_ once it has stopped, dropping those that end.
  ProcessHold::Result wait_for(std::vector<os::HeldThread>& asked, Clock::time_point deadline) {
    // Short pauses at first, since a thread usually stops within microseconds, growing so
    // that a slow one costs few wake-ups.
    auto pause = std::chrono::microseconds(5);
    for (;;) {
      for (auto thread = asked.begin(); thread != asked.end();) {
        const os::HeldThread::State state = thread->check();
        if (state == os::HeldThread::State::kStopping) {
          ++thread;
          continue;
        }
        if (state == os::HeldThread::State::kHeld) held_.push_back(std::move(*thread));
        thread = asked.erase(thread);
      }
      if (asked.empty()) return ProcessHold::Result::kHeld;
      if (os::InterruptsHeld::came()) return ProcessHold::Result::kInterrupted;
      if (Clock::now() >= deadline) return ProcessHold::Result::kTooSlow;
      std::this_thread::sleep_for(pause);
      pause = std::min(pause * 2, std::chrono::microseconds(1000));
    }
  }

  const os::ProcessHandle& process_;
  std::vector<os::HeldThread>& held_;
};

}  // namespace

ProcessHold::ProcessHold(const os::ProcessHandle& process)
    : holder_([this, &process] { hold_until_released(process); }) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return decided_; });
  lock.unlock();
  // A thread that has not stopped is let go only when the holding thread ends.
  if (result_ != Result::kHeld) holder_.join();
}

ProcessHold::~ProcessHold() {
  if (!holder_.joinable()) return;
  {
    const std::lock_guard lock(mutex_);
    release_ = true;
  }
  changed_.notify_all();
  holder_.join();
}

void ProcessHold::hold_until_released(const os::ProcessHandle& process) {
  std::vector<os::HeldThread> held;
  os::ErrorCode error = 0;
  const Result result = Taking(process, held).take(error);
  if (result != Result::kHeld) held.clear();
  {
    const std::lock_guard lock(mutex_);
    result_ = result;
    error_ = error;
    decided_ = true;
  }
  changed_.notify_all();
  if (result != Result::kHeld) return;
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return release_; });
}

}  // namespace vellox
