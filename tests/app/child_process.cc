/*
 * Starts a program with posix_spawnp and follows it to its end by polling. The constructor merges
 * the environment, redirects the three standard streams and sets pid_; wait_for_exit fills status_
 * once the child is reaped. status_ then decides what the destructor does: while it is empty, the
 * child is still ours to kill and reap. run_for_output puts these steps together around a
 * temporary directory and read_file.
 */
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "spawn_file_actions.h"
#include "temp_dir.h"

extern char** environ;

namespace corvane::testing {

namespace {

// An entry without '=' is its own name: find gives npos and substr keeps the whole text.
std::string env_name(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// The test's environment with `overrides` put in place of variables of the same name.
std::vector<std::string> merged_environment(const std::vector<std::string>& overrides) {
  std::vector<std::string> merged;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    bool replaced = false;
    for (const std::string& override : overrides) {
      replaced = replaced || env_name(override) == env_name(text);
    }
    if (!replaced) merged.push_back(text);
  }
  // The replaced entries were left out above, so an inherited value cannot stand before its
  // override.
  merged.insert(merged.end(), overrides.begin(), overrides.end());
  return merged;
}

// The pointers lead into `texts` itself and end with the null that argv and envp arrays need, so
// `texts` must stay alive and unchanged while they are used.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (std::string& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

// Sends descriptor `fd` of the child to `path`, or to /dev/null when `path` is empty.
void redirect(SpawnFileActions& actions, int fd, const std::filesystem::path& path) {
  const std::string target = path.empty() ? "/dev/null" : path.string();
  posix_spawn_file_actions_addopen(actions.get(), fd, target.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const ChildOptions& options) {
  std::vector<std::string> args = argv;
  std::vector<std::string> env = merged_environment(options.env);
  std::vector<char*> arg_pointers = pointers(args);
  std::vector<char*> env_pointers = pointers(env);
  SpawnFileActions actions;
  posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
  redirect(actions, 1, options.out);
  redirect(actions, 2, options.err);
  // The result is the error number itself. When the constructor throws, the destructor does not
  // run, so kill never sees a pid_ that was not set.
  const int error = posix_spawnp(&pid_, args.at(0).c_str(), actions.get(), nullptr,
                                 arg_pointers.data(), env_pointers.data());
  if (error != 0) throw std::runtime_error("cannot start " + args[0]);
}

ChildProcess::~ChildProcess() {
  // A reaped child's pid may already belong to another process, so it must not be signalled.
  if (status_) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

std::optional<int> ChildProcess::wait_for_exit(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!status_) {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // exit(1) gives 1; death by SIGKILL (9) gives 128 + 9 = 137.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    // Tested after waitpid, so a timeout of 0 still looks once, which running() relies on.
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return status_;
}

std::string run_for_output(const std::vector<std::string>& argv,
                           const std::vector<std::string>& env) {
  const TempDir dir;
  const std::filesystem::path out = dir.path() / "out";
  // Declared after `dir`, so the child is killed and reaped before `dir` is destroyed.
  ChildProcess child(argv, {.env = env, .out = out});
  child.wait_for_exit(std::chrono::seconds(10));
  return read_file(out);
}

std::optional<std::filesystem::path> find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::filesystem::path candidate = std::filesystem::path(dir) / name;
    // An empty PATH element would make the candidate relative to the current directory, so it is
    // skipped.
    if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  return content.str();
}

}  // namespace corvane::testing
