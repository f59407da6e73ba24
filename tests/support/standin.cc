#include "standin.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "spawn_file_actions.h"
#include "temp_dir.h"

extern char** environ;

namespace corvane::testing {

namespace {

constexpr std::chrono::seconds kStartTimeout{5};

std::string hex(std::uint64_t value) {
  char text[19];
  std::snprintf(text, sizeof(text), "0x%" PRIx64, value);
  return text;
}

// The number after "<key> = " on a line of `ini`; 0 when absent.
std::uint64_t ini_number(const std::string& ini, const std::string& key) {
  const std::size_t at = ini.find("\n" + key + " = ");
  return at == std::string::npos ? 0 : std::stoull(ini.substr(at + key.size() + 4), nullptr, 16);
}

}  // namespace

Standin::Standin(StandinOptions options) : options_(std::move(options)) {
  std::filesystem::path program = CORVANE_STANDIN_PATH;
  if (!options_.program_name.empty()) {
    program_dir_ = std::make_unique<TempDir>();
    const std::filesystem::path dir = program_dir_->path() / options_.program_dir;
    std::filesystem::create_directories(dir);
    const std::filesystem::path copy = dir / options_.program_name;
    std::filesystem::copy_file(program, copy);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add);
    program = copy;
  }

  const char* pointer = options_.memory_pointer == MemoryPointer::kZero       ? "zero"
                        : options_.memory_pointer == MemoryPointer::kUnmapped ? "unmapped"
                                                                              : "memory";
  std::vector<std::string> args = {program.string(),
                                   "--crc1",
                                   hex(options_.crc1),
                                   "--crc2",
                                   hex(options_.crc2),
                                   "--other-crc1",
                                   hex(options_.other_crc1),
                                   "--other-crc2",
                                   hex(options_.other_crc2),
                                   "--tags",
                                   hex(options_.tags),
                                   "--rom-name",
                                   options_.rom_name,
                                   "--memory-pointer",
                                   pointer,
                                   "--fill",
                                   hex(options_.fill)};
  args.insert(args.end(), options_.extra_args.begin(), options_.extra_args.end());
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("stand-in: no pipe");
  output_.reset(pipe_fds[0]);
  const vellox::UniqueFd child_stdout(pipe_fds[1]);

  // The child gets the pipe as stdout and none of this process's other descriptors,
  // such as inheritable process handles opened by the test.
  SpawnFileActions actions;
  posix_spawn_file_actions_adddup2(actions.get(), child_stdout.get(), STDOUT_FILENO);
  posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1);
  pid_t pid = -1;
  const int error =
      ::posix_spawn(&pid, program.c_str(), actions.get(), nullptr, argv.data(), environ);
  if (error != 0) {
    throw std::runtime_error("stand-in: cannot start " + program.string() + ": " +
                             std::to_string(error));
  }
  pid_ = pid;
  reaped_ = false;
  if (!read_until([this] { return ready_; }, std::chrono::steady_clock::now() + kStartTimeout)) {
    stop();
    throw std::runtime_error("stand-in did not get ready; it printed:\n" + ini_text_ + pending_);
  }
}

Standin::~Standin() { stop(); }

std::string Standin::rom_id() const {
  char text[18];
  std::snprintf(text, sizeof(text), "%08" PRIX32 "-%08" PRIX32, options_.crc1, options_.crc2);
  return text;
}

std::string Standin::switch_rom() {
  loaded_rom_.clear();
  if (reaped_ || ::kill(pid_, SIGUSR1) != 0) throw std::runtime_error("stand-in: not running");
  if (!read_until([this] { return !loaded_rom_.empty(); },
                  std::chrono::steady_clock::now() + kStartTimeout)) {
    throw std::runtime_error("stand-in did not report the ROM switch");
  }
  return loaded_rom_;
}

std::vector<std::uint8_t> Standin::read_memory(std::uint64_t address, std::size_t size) const {
  std::vector<std::uint8_t> bytes(size);
  const vellox::UniqueFd mem(
      ::open(("/proc/" + std::to_string(pid_) + "/mem").c_str(), O_RDONLY | O_CLOEXEC));
  std::size_t got = 0;
  while (mem && got < size) {
    const ssize_t n =
        ::pread(mem.get(), bytes.data() + got, size - got, static_cast<off_t>(address + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

bool Standin::wait_for_tag(int index, const std::string& name, std::chrono::milliseconds timeout) {
  return read_until(
      [&] {
        const auto it = tags_.find(index);
        return (it == tags_.end() ? std::string() : it->second) == name;
      },
      std::chrono::steady_clock::now() + timeout);
}

void Standin::kill_only() {
  if (reaped_) return;
  ::kill(pid_, SIGKILL);
  // Wait until it has become a zombie, but leave it unreaped.
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0 &&
         errno == EINTR) {
  }
}

void Standin::stop() {
  if (reaped_) return;
  ::kill(pid_, SIGKILL);
  while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
  output_.reset();
}

bool Standin::running() const {
  if (reaped_) return false;
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == 0;
}

template <typename Done>
bool Standin::read_until(Done done, std::chrono::steady_clock::time_point deadline) {
  while (!done()) {
    if (!output_) return false;  // it has ended, or was stopped
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd ready{output_.get(), POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
    if (polled <= 0) {
      if (polled < 0 && errno != EINTR) return false;
      continue;
    }
    char chunk[4096];
    const ssize_t got = ::read(output_.get(), chunk, sizeof(chunk));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      output_.reset();
      continue;
    }
    pending_.append(chunk, static_cast<std::size_t>(got));
    for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
      take_line(pending_.substr(0, end));
      pending_.erase(0, end + 1);
    }
  }
  return true;
}

void Standin::take_line(const std::string& line) {
  if (!ready_) {
    int pid = 0;
    if (std::sscanf(line.c_str(), "# ready pid=%d module=0x%" SCNx64 " memory=0x%" SCNx64, &pid,
                    &module_base_, &memory_base_) == 3) {
      base_offset_ = ini_number(ini_text_, "base");
      crc1_offset_ = ini_number(ini_text_, "crc1");
      crc2_offset_ = ini_number(ini_text_, "crc2");
      ready_ = pid == pid_;
    } else {
      ini_text_ += line + "\n";
    }
    return;
  }
  char rom[18] = {};
  if (std::sscanf(line.c_str(), "# rom %17s", rom) == 1) {
    loaded_rom_ = rom;
    return;
  }
  // tag <index>: "<name>"
  int index = 0;
  int name_start = 0;
  if (std::sscanf(line.c_str(), "tag %d: \"%n", &index, &name_start) == 1 && name_start > 0 &&
      line.size() >= static_cast<std::size_t>(name_start) + 1 && line.back() == '"') {
    tags_[index] = line.substr(name_start, line.size() - name_start - 1);
  }
}

}  // namespace corvane::testing
