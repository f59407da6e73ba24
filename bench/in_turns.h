// A figure and its floor timed in turns inside one benchmark: on a machine whose speed
// drifts from one second to the next (a shared virtual machine), two benchmarks run one
// after the other can differ by more than the figure itself, while two runs a few
// milliseconds apart see the same machine.
#ifndef CORVANE_BENCH_IN_TURNS_H_
#define CORVANE_BENCH_IN_TURNS_H_

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>
#include <type_traits>

namespace corvane::bench {

// Seconds that `step()` took; a step that returns a double times itself (for one that
// must clean up after the moment it measures).
template <typename Step>
double seconds_of(Step& step) {
  if constexpr (std::is_same_v<std::invoke_result_t<Step&>, double>) {
    return step();
  } else {
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
}

// Each iteration runs `ours` once and `floor` once, each after `pause` (none for a tight
// loop), the one that goes first changing every iteration so that neither always finds
// the caches as the other left them. The benchmark must use manual time: an iteration
// counts as the time of both. Counters: "ours_s" and "floor_s", the mean seconds of each
// per iteration, and "ratio_in_turns", ours over the floor.
template <typename Ours, typename Floor>
void in_turns(benchmark::State& state, Ours ours, Floor floor,
              std::chrono::milliseconds pause = std::chrono::milliseconds(0)) {
  double ours_total = 0;
  double floor_total = 0;
  bool ours_first = true;
  for (auto _ : state) {
    double both = 0;
    for (int turn = 0; turn < 2; ++turn) {
      if (pause.count() > 0) std::this_thread::sleep_for(pause);
      if ((turn == 0) == ours_first) {
        const double took = seconds_of(ours);
        ours_total += took;
        both += took;
      } else {
        const double took = seconds_of(floor);
        floor_total += took;
        both += took;
      }
    }
    ours_first = !ours_first;
    state.SetIterationTime(both);
  }
  const auto iterations = static_cast<double>(state.iterations());
  if (iterations == 0 || floor_total <= 0) return;
  state.counters["ours_s"] = ours_total / iterations;
  state.counters["floor_s"] = floor_total / iterations;
  state.counters["ratio_in_turns"] = ours_total / floor_total;
}

}  // namespace corvane::bench

#endif  // CORVANE_BENCH_IN_TURNS_H_
