#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "base/unique_fd.h"
#include "child_process.h"
#include "standin.h"
#include "standin_control.h"

namespace corvane::testing::standin_control {

std::string executable_file_name(const std::string& name) { return name; }

bool request_rom_switch(ChildProcess& child) {
  return child.running() && ::kill(child.pid(), SIGUSR1) == 0;
}

bool request_page_drop(ChildProcess& child) {
  return child.running() && ::kill(child.pid(), SIGUSR2) == 0;
}

bool request_pause_report(ChildProcess& child) {
  return child.running() && ::kill(child.pid(), SIGWINCH) == 0;
}

bool request_execute_again(ChildProcess& child) {
  return child.running() && ::kill(child.pid(), SIGHUP) == 0;
}

std::vector<std::uint8_t> read_memory(int pid, std::uint64_t address, std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  const UniqueFd mem(
      ::open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY | O_CLOEXEC));
  std::size_t got = 0;
  // A range that runs into unreadable memory first gives a short count, then an error: 8 bytes
  // asked for 4 before the end add 4, the next call fails, and 4 are returned.
  while (mem.get() >= 0 && got < size) {
    const ssize_t n =
        ::pread(mem.get(), bytes.data() + got, size - got, static_cast<off_t>(address + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

bool write_memory(int pid, std::uint64_t address, const std::vector<std::uint8_t>& bytes) {
  const UniqueFd mem(
      ::open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_WRONLY | O_CLOEXEC));
  if (!mem) return false;
  ssize_t n = -1;
  // Only an interrupted call is repeated. A short write is not resumed, so false can still leave
  // the first bytes changed.
  do {
    n = ::pwrite(mem.get(), bytes.data(), bytes.size(), static_cast<off_t>(address));
  } while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(bytes.size());
}

}  // namespace corvane::testing::standin_control

namespace corvane::testing {

std::vector<PageAfter> Standin::page_kinds() {
  return {PageAfter::kUnmapped, PageAfter::kNoAccess, PageAfter::kReadOnly};
}

}  // namespace corvane::testing
