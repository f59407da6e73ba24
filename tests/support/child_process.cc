/*
 * Holds the parts of the child process helpers that are shared between systems: output arrives in
 * chunks from read_more(), collects in pending_ and is cut into lines there.
 */
#include "child_process.h"

#include <fstream>
#include <sstream>
#include <utility>

#include "temp_dir.h"

namespace corvane::testing {

ChildProcess::~ChildProcess() {
  // kill() keeps the process id reserved, so the wait after it is needed to release it.
  kill();
  wait_for_exit(std::chrono::hours(1));
}

OutputLine ChildProcess::read_line(std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const std::size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      // Windows programs may end lines with CR LF.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return {OutputLine::Status::kLine, std::move(line)};
    }
    const OutputLine::Status status = read_more(deadline);
    if (status == OutputLine::Status::kTimeout) return {status, {}};
    if (status == OutputLine::Status::kEnd) {
      if (pending_.empty()) return {status, {}};
      // Emptying pending_ here makes the next call report kEnd instead of this last line again.
      return {OutputLine::Status::kLine, std::exchange(pending_, {})};
    }
  }
}

std::string run_for_output(const std::vector<std::string>& argv,
                           const std::vector<std::string>& env) {
  const TempDir dir;
  const std::filesystem::path out = dir.path() / "out";
  // Output goes to a file, so a long one cannot fill a pipe that no one reads.
  ChildProcess child(argv, {.env = env, .out = out});
  child.wait_for_exit(std::chrono::seconds(10));
  return read_file(out);
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  return content.str();
}

}  // namespace corvane::testing
