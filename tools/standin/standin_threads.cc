#include "standin_threads.h"

namespace quorrix_standin {

ExtraThreads::ExtraThreads(int waiting, int chains) {
  for (int i = 0; i < waiting; ++i) waiting_.emplace_back([this] { wait_in_a_loop(); });
  for (int i = 0; i < chains; ++i) {
    ++live_links_;
    std::thread([this] { chain_link(); }).detach();
  }
}

ExtraThreads::~ExtraThreads() {
  stopping_ = true;
  for (std::thread& thread : waiting_) thread.join();
  // A link that sees the stop starts no successor; the last one out is the end.
  while (live_links_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::int64_t ExtraThreads::take_longest_pause_us() { return longest_pause_us_.exchange(0); }

void ExtraThreads::wait_in_a_loop() {
  using Clock = std::chrono::steady_clock;
  Clock::time_point before = Clock::now();
  while (!stopping_) {
    std::this_thread::sleep_for(kTick);
    const Clock::time_point now = Clock::now();
    const auto lost =
        std::chrono::duration_cast<std::chrono::microseconds>(now - before - kTick).count();
    std::int64_t longest = longest_pause_us_.load();
    while (lost > longest && !longest_pause_us_.compare_exchange_weak(longest, lost)) {
    }
    before = now;
  }
}

void ExtraThreads::chain_link() {
  // A short life, so that a chain churns without taking a whole processor.
  std::this_thread::sleep_for(std::chrono::microseconds(200));
  // The successor starts before this one ends, so the chain always has a live link.
  if (!stopping_) {
    ++live_links_;
    std::thread([this] { chain_link(); }).detach();
  }
  --live_links_;
}

}  // namespace quorrix_standin
