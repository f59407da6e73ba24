// Benchmark helpers: a process population of a chosen size, and the bare search that is
// the floor of every search figure.
#ifndef CORVANE_BENCH_POPULATION_H_
#define CORVANE_BENCH_POPULATION_H_

#include <sys/types.h>

#include <cstddef>
#include <string_view>
#include <vector>

namespace corvane::bench {

// The processes /proc lists now.
std::size_t count_processes();

// Idle children (forked, blocked in pause()) that bring the machine to about `total`
// processes; none when it already has that many. Each is killed and reaped by its id when
// the population shrinks or goes away.
class Population {
 public:
  Population() = default;
  ~Population();
  Population(const Population&) = delete;
  Population& operator=(const Population&) = delete;

  // Starts or ends children until /proc lists about `total` processes (as far as ours
  // can make up the difference); returns how many it lists then.
  std::size_t resize(std::size_t total);

 private:
  void end_last(std::size_t count);
  std::vector<pid_t> children_;
};

// The population shared by the benchmarks of one program, resized to `total`.
std::size_t population(std::size_t total);

// The floor of a search: /proc read with readdir, and each process's "exe" link read with
// one readlink into a buffer on the stack. Returns how many processes run an executable
// whose file name is `name`.
int bare_search(std::string_view name);

// The CPU time used so far by every live thread of process `pid`, in nanoseconds, from
// /proc/<pid>/task/*/schedstat; -1 when it cannot be read.
long long process_cpu_ns(pid_t pid);

}  // namespace corvane::bench

#endif  // CORVANE_BENCH_POPULATION_H_
