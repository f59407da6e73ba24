// For tests that run whole programs: a child process with extra environment variables
// and its output in files, killed and reaped when the object goes.
#ifndef CORVANE_TESTS_APP_CHILD_PROCESS_H_
#define CORVANE_TESTS_APP_CHILD_PROCESS_H_

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvane::testing {

struct ChildOptions {
  std::vector<std::string> env{};  // "NAME=value", replacing the test's own values
  std::filesystem::path out{};     // stdout goes here; empty: /dev/null
  std::filesystem::path err{};     // stderr goes here; empty: /dev/null
};

class ChildProcess {
 public:
  // Starts `argv[0]` (looked up in PATH when it has no slash). Throws std::runtime_error
  // when it cannot be started.
  ChildProcess(const std::vector<std::string>& argv, const ChildOptions& options = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  int pid() const { return pid_; }
  // The exit status once it has ended (128 + signal number when killed); nullopt when
  // it is still running after `timeout`.
  std::optional<int> wait_for_exit(std::chrono::milliseconds timeout);
  bool running() { return !wait_for_exit(std::chrono::milliseconds(0)).has_value(); }

 private:
  int pid_ = -1;
  std::optional<int> status_;
};

// Runs `argv` to its end (at most 10 s) and returns what it wrote on stdout.
std::string run_for_output(const std::vector<std::string>& argv,
                           const std::vector<std::string>& env = {});

// The full path of `name` found in PATH; nullopt when there is none.
std::optional<std::filesystem::path> find_program(const std::string& name);

// The whole content of the file at `path`; "" when it cannot be read.
std::string read_file(const std::filesystem::path& path);

}  // namespace corvane::testing

#endif  // CORVANE_TESTS_APP_CHILD_PROCESS_H_
