// The stand-in's extra threads, for staging what the threads of a real emulator do while
// Corvane holds it still: threads that wait in a loop and note the longest pause they
// saw, and chains of short-lived threads, each starting its successor and ending.
#ifndef CORVANE_TOOLS_STANDIN_STANDIN_THREADS_H_
#define CORVANE_TOOLS_STANDIN_STANDIN_THREADS_H_

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace quorrix_standin {

class ExtraThreads {
 public:
  // Starts `waiting` threads that each sleep kTick at a time, and `chains` chains of
  // threads that each start the next one and end.
  ExtraThreads(int waiting, int chains);
  // Stops and joins them all.
  ~ExtraThreads();
  ExtraThreads(const ExtraThreads&) = delete;
  ExtraThreads& operator=(const ExtraThreads&) = delete;

  // The longest time, in microseconds, that any waiting thread lost beyond its tick since
  // the last call: how long the emulator stood still as its threads see it. Resets it.
  std::int64_t take_longest_pause_us();

  static constexpr std::chrono::milliseconds kTick{2};

 private:
  void wait_in_a_loop();
  void chain_link();

  std::atomic<bool> stopping_{false};
  std::atomic<std::int64_t> longest_pause_us_{0};
  std::atomic<int> live_links_{0};
  std::vector<std::thread> waiting_;
};

}  // namespace quorrix_standin

#endif  // CORVANE_TOOLS_STANDIN_STANDIN_THREADS_H_
