#include "Vellox/process_hold.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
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
    // A thread usually stops within microseconds of being asked: at first only give way to
    // it, then sleep, longer each time, so that a slow one costs few wake-ups.
    constexpr auto kYieldFor = std::chrono::microseconds(300);
    const Clock::time_point started = Clock::now();
    auto pause = std::chrono::microseconds(10);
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
      const Clock::time_point now = Clock::now();
      if (now >= deadline) return ProcessHold::Result::kTooSlow;
      if (now - started < kYieldFor) {
        std::this_thread::yield();
        continue;
      }
      std::this_thread::sleep_for(pause);
      pause = std::min(pause * 2, std::chrono::microseconds(1000));
    }
  }

  const os::ProcessHandle& process_;
  std::vector<os::HeldThread>& held_;
};

// The thread that takes every hold and keeps it until told to let go. Handing the work
// over is what it costs beyond the bare calls, so each side first gives way for a moment
// before it sleeps: a hold and a write take well under a millisecond.
class Holder {
 public:
  // The holder of this program: started on first use, again after one ended, and in a
  // forked child, which has no thread of its parent's.
  static Holder& current() {
    static Holder* holder = nullptr;
    static os::ProcessId owner = 0;
    if (holder != nullptr && owner == os::CurrentProcessId() && !holder->ended_) return *holder;
    if (holder != nullptr && owner == os::CurrentProcessId()) delete holder;  // joined
    holder = new Holder();  // NOLINT(cppcoreguidelines-owning-memory): lives with the program
    owner = os::CurrentProcessId();
    return *holder;
  }

  ~Holder() {
    if (thread_.joinable()) thread_.detach();
  }

  ProcessHold::Result take(const os::ProcessHandle& process, os::ErrorCode& error,
                           std::uint32_t& key_rights) {
    process_ = &process;
    step_to(Step::kTake);
    await(Step::kDecided);
    error = error_;
    key_rights = key_rights_;
    // Its end is what lets go of a thread that was asked to stop and has not stopped.
    if (ended_) thread_.join();
    return result_;
  }

  void let_go() {
    step_to(Step::kLetGo);
    await(Step::kIdle);
  }

 private:
  enum class Step { kIdle, kTake, kDecided, kLetGo };

  Holder() : thread_([this] { run(); }) {}

  void run() {
    for (;;) {
      await(Step::kTake);
      std::vector<os::HeldThread> held;
      error_ = 0;
      result_ = Taking(*process_, held).take(error_);
      key_rights_ = 0;
      for (const os::HeldThread& thread : held) key_rights_ |= thread.key_rights().value_or(0);
      if (result_ != ProcessHold::Result::kHeld) {
        held.clear();
        // A refusal leaves no thread asked and not stopped; the others may.
        ended_ = result_ != ProcessHold::Result::kRefused;
        step_to(Step::kDecided);
        if (ended_) return;
        continue;
      }
      step_to(Step::kDecided);
      await(Step::kLetGo);
      held.clear();
      step_to(Step::kIdle);
    }
  }

  void step_to(Step step) {
    {
      const std::lock_guard lock(mutex_);
      step_ = step;
    }
    changed_.notify_all();
  }

  void await(Step step) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(500);
    while (step_ != step && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return step_ == step; });
  }

  const os::ProcessHandle* process_ = nullptr;
  ProcessHold::Result result_ = ProcessHold::Result::kRefused;
  os::ErrorCode error_ = 0;
  std::uint32_t key_rights_ = 0;
  std::atomic<Step> step_{Step::kIdle};
  std::atomic<bool> ended_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread thread_;  // last: started once the rest is ready
};

}  // namespace

ProcessHold::ProcessHold(const os::ProcessHandle& process) {
  result_ = Holder::current().take(process, error_, key_rights_);
}

ProcessHold::~ProcessHold() {
  if (result_ == Result::kHeld) Holder::current().let_go();
}

}  // namespace vellox
