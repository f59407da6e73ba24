// For tests that run whole programs: a child process with extra environment variables,
// its stdin and stdout optionally on pipes, killed and waited for when the object goes.
// One interface with a Linux file (posix_spawn) and a Windows file (CreateProcessW).
#ifndef CORVANE_TESTS_SUPPORT_CHILD_PROCESS_H_
#define CORVANE_TESTS_SUPPORT_CHILD_PROCESS_H_

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::testing {

struct ChildOptions {
  std::vector<std::string> env{};  // "NAME=value", replacing the test's own values
  // Where stdout goes: this file when set; else a pipe that read_line() reads when
  // `capture_output`; else the null device.
  std::filesystem::path out{};
  bool capture_output = false;
  // Where stderr goes: this file when set; else the test's own stderr.
  std::filesystem::path err{};
  // stdin is a pipe that write_input() feeds when true; else the null device.
  bool pipe_input = false;
};

// What read_line() found.
struct OutputLine {
  enum class Status { kLine, kTimeout, kEnd };
  Status status = Status::kEnd;
  std::string text;  // the line without its line break, when kLine
};

class ChildProcess {
 public:
  // Starts `argv[0]` with `argv` as its arguments; a name without a directory is looked
  // up in PATH. The child inherits no descriptor or handle of the test beyond its three
  // standard streams. Throws std::runtime_error when it cannot be started.
  explicit ChildProcess(const std::vector<std::string>& argv, const ChildOptions& options = {});
  // Kills it if it still runs and waits for its end.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Its process id. The id stays reserved for it until wait_for_exit() has seen its end
  // (POSIX: it is not reaped before; Windows: the process handle is held until then).
  int pid() const;

  // The next line it printed (capture_output), waiting until `deadline` at most. kEnd
  // once its stdout is closed and every whole line was returned; a last line without a
  // line break is returned at the end too.
  OutputLine read_line(std::chrono::steady_clock::time_point deadline);

  // Writes `text` to its stdin (pipe_input); false when it cannot be written, e.g. after
  // the child has closed its stdin or ended.
  bool write_input(std::string_view text);
  // Closes its stdin (pipe_input), so that it reads the end of input.
  void close_input();

  // Ends it at once (POSIX: SIGKILL; Windows: TerminateProcess) and waits until it has
  // ended, but keeps its id reserved (see pid()). Does nothing once it has ended.
  void kill();
  // True while it has not ended. Does not release its id.
  bool running() const;
  // The exit status once it has ended (POSIX: 128 + signal number when a signal ended
  // it); nullopt when it still runs after `timeout`. Releases its id once it has ended.
  std::optional<int> wait_for_exit(std::chrono::milliseconds timeout);

 private:
  // Appends what it printed next to pending_, waiting until `deadline` at most: kLine
  // when something was read, kTimeout, or kEnd when its stdout is closed.
  OutputLine::Status read_more(std::chrono::steady_clock::time_point deadline);

  struct Impl;  // per platform: process id or handle, pipe ends
  // Deletes an Impl where its type is complete: in the platform's file.
  struct ImplDeleter {
    void operator()(Impl* impl) const;
  };
  std::unique_ptr<Impl, ImplDeleter> impl_;
  std::string pending_;  // output read but not yet returned as lines
};

// Runs `argv` to its end (at most 10 s) and returns what it wrote on stdout.
std::string run_for_output(const std::vector<std::string>& argv,
                           const std::vector<std::string>& env = {});

// The full path of `name` found in PATH; nullopt when there is none.
std::optional<std::filesystem::path> find_program(const std::string& name);

// The whole content of the file at `path`; "" when it cannot be read.
std::string read_file(const std::filesystem::path& path);

}  // namespace corvane::testing

#endif  // CORVANE_TESTS_SUPPORT_CHILD_PROCESS_H_
