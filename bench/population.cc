/*
 * Brings the machine to a chosen number of processes with idle forked children, and walks /proc
 * for the bare search and for CPU times. population() hands its total to one shared Population,
 * which counts /proc and then ends or forks children by the difference. The child ids work as a
 * stack, so the newest end first.
 */
#include "population.h"

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/file_name.h"

namespace corvane::bench {

std::size_t count_processes() {
  std::size_t count = 0;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return 0;
  while (const dirent* entry = ::readdir(proc)) {
    if (std::isdigit(static_cast<unsigned char>(entry->d_name[0])) != 0) ++count;
  }
  ::closedir(proc);
  return count;
}

Population::~Population() { end_last(children_.size()); }

void Population::end_last(std::size_t count) {
  for (std::size_t i = 0; i < count && !children_.empty(); ++i) {
    const pid_t child = children_.back();
    children_.pop_back();
    ::kill(child, SIGKILL);
    // An unreaped child stays in /proc as a zombie and would still be counted, so an interrupted
    // wait is repeated.
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

std::size_t Population::resize(std::size_t total) {
  std::size_t now = count_processes();
  if (now > total) end_last(now - total);
  // With 250 listed and a total of 300, 50 children start; a later total of 100 ends just those
  // 50.
  while (now < total) {
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (child == 0) {
      // Leaving this loop would let the child run on as a second copy of the benchmark.
      for (;;) ::pause();
    }
    children_.push_back(child);
    ++now;
  }
  // The first look at a new process builds its /proc entries in the kernel; that cost
  // would fall on whichever figure runs first after a resize, ours or its floor.
  for (int warm = 0; warm < 2; ++warm) bare_search("");
  return count_processes();
}

std::size_t population(std::size_t total) {
  static Population shared;  // lives as long as the benchmark program
  return shared.resize(total);
}

int bare_search(std::string_view name) {
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return -1;
  int found = 0;
  // "/proc/", "/exe" and the closing zero take 11 of the 16 extra bytes.
  char link[sizeof(dirent::d_name) + 16];
  char path[4096];
  while (const dirent* entry = ::readdir(proc)) {
    if (std::isdigit(static_cast<unsigned char>(entry->d_name[0])) == 0) continue;
    std::snprintf(link, sizeof link, "/proc/%s/exe", entry->d_name);
    const ssize_t length = ::readlink(link, path, sizeof path);
    if (length <= 0) continue;
    // readlink writes no closing zero, so the length bounds the path.
    const std::string_view exe(path, static_cast<std::size_t>(length));
    if (file_name_part(exe, "/") == name) ++found;
  }
  ::closedir(proc);
  return found;
}

long long process_cpu_ns(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = ::opendir(tasks.c_str());
  if (dir == nullptr) return -1;
  long long total = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::isdigit(static_cast<unsigned char>(entry->d_name[0])) == 0) continue;
    std::ifstream stat(tasks + "/" + entry->d_name + "/schedstat");
    long long on_cpu = 0;
    // The first field is nanoseconds on the CPU; a thread gone since the listing adds nothing.
    if (stat >> on_cpu) total += on_cpu;
  }
  ::closedir(dir);
  return total;
}

}  // namespace corvane::bench
