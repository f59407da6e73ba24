// What a poll costs while no emulator runs (a search over every process, once a second)
// and what one name write costs in encoding.
#include <benchmark/benchmark.h>

#include "Vellox/Vellox.h"
#include "emulator.h"

namespace {

void BM_SearchMissingProcess(benchmark::State& state) {
  for (auto _ : state) {
    vellox::Vellox search;
    try {
      search.get_process_by_name("no-such-emulator");
    } catch (const vellox::VelloxError&) {
    }
  }
  state.counters["processes"] = static_cast<double>(vellox::Vellox::enumerate_processes().size());
}
BENCHMARK(BM_SearchMissingProcess)->Unit(benchmark::kMillisecond);

void BM_PollWithoutEmulator(benchmark::State& state) {
  corvane::Emulator emulator({{"name", "no-such-emulator"}}, {});
  for (auto _ : state) benchmark::DoNotOptimize(emulator.process_is_running());
}
BENCHMARK(BM_PollWithoutEmulator)->Unit(benchmark::kMillisecond);

void BM_EncodeName(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(corvane::Emulator::encode_name("Player N\xC3\xABme"));
}
BENCHMARK(BM_EncodeName);

}  // namespace
