#include <dlfcn.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>

#include "standin_system.h"

namespace quorrix_standin {

namespace {

constexpr std::size_t kGuardSize = 4096;

}  // namespace

// The lowest mapping of this program's executable file, found the way a debugger would:
// the first line of /proc/self/maps with the executable's device and inode.
// Its own maps reader, not Vellox's: the stand-in is what Vellox's reader is checked against.
std::uintptr_t module_base() {
  struct stat exe {};
  if (::stat("/proc/self/exe", &exe) != 0) return 0;
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    std::uint64_t start = 0;
    unsigned major_id = 0;
    unsigned minor_id = 0;
    std::uint64_t inode = 0;
    if (std::sscanf(line.c_str(), "%" SCNx64 "-%*x %*s %*s %x:%x %" SCNu64, &start, &major_id,
                    &minor_id, &inode) == 4 &&
        makedev(major_id, minor_id) == exe.st_dev && inode == exe.st_ino) {
      return static_cast<std::uintptr_t>(start);
    }
  }
  return 0;
}

namespace {

// The folder of this program's executable; empty when it cannot be found.
std::filesystem::path own_folder() {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
}

// Loads `file_name` from the folder of this executable and looks up `function` in it, a
// function without arguments that returns a pointer; returns what it returns and sets
// `base` to the library's lowest mapping. Null when any of that fails.
void* call_library(const char* file_name, const char* function, std::uintptr_t& base) {
  const std::filesystem::path folder = own_folder();
  if (folder.empty()) return nullptr;
  // Never closed: the data lives as long as the program.
  void* library = ::dlopen((folder / file_name).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return nullptr;
  const auto call = reinterpret_cast<void* (*)()>(::dlsym(library, function));
  Dl_info info{};
  if (call == nullptr || ::dladdr(reinterpret_cast<void*>(call), &info) == 0) return nullptr;
  base = reinterpret_cast<std::uintptr_t>(info.dli_fbase);
  return call();
}

}  // namespace

EmulatorData* load_library_data(std::uintptr_t& base, std::string& file_name) {
  file_name = "libquorrix-core.so";
  return static_cast<EmulatorData*>(call_library(file_name.c_str(), kLibraryDataFunction, base));
}

MachineData* load_machine_data(std::uintptr_t& base, std::string& file_name) {
  file_name = "libquorrix-machine.so.1";
  return static_cast<MachineData*>(call_library(file_name.c_str(), kMachineDataFunction, base));
}

void* load_decoy_page() {
  std::uintptr_t base = 0;
  return call_library("libquorrix-decoy.so", kDecoyPageFunction, base);
}

bool set_page_writable(void* page, bool writable) {
  return ::mprotect(page, kPageSize, writable ? PROT_READ | PROT_WRITE : PROT_READ) == 0;
}

bool load_library_copy(const std::string& folder) {
  std::error_code error;
  const std::filesystem::path own = own_folder();
  if (own.empty()) return false;
  const std::filesystem::path copy = own / folder / "libquorrix-core.so";
  std::filesystem::create_directories(copy.parent_path(), error);
  if (error ||
      !std::filesystem::copy_file(own / "libquorrix-core.so", copy,
                                  std::filesystem::copy_options::overwrite_existing, error)) {
    return false;
  }
  // Never closed, as the library of its own folder.
  return ::dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL) != nullptr;
}

std::string executable_name() {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/exe", error).filename().string();
}

long long process_id() { return ::getpid(); }

void allow_readers() {
  // A change of user leaves a process non-dumpable: its own user could not read it.
  ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
  // Lets a debugger-like reader in where Yama restricts ptrace to descendants.
  ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
}

void forbid_readers() { ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0); }

bool become_user(std::uint32_t uid) {
  return ::setgid(static_cast<gid_t>(uid)) == 0 && ::setuid(static_cast<uid_t>(uid)) == 0;
}

EmulatedMemory::EmulatedMemory(std::size_t size, PageAfter after, Layout layout) : size_(size) {
  if (layout == Layout::kRealistic) {
    // Inside a larger anonymous mapping, as an emulator allocates its machine's memory
    // with more around it: the pointer to the memory points into a mapping, not at it.
    void* mapping = ::mmap(nullptr, size + kRealisticExtra, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) return;
    mapping_ = mapping;
    mapped_ = size + kRealisticExtra;
    address_ = static_cast<char*>(mapping) + kRealisticOffset;
    return;
  }
  if (after == PageAfter::kReserved || after == PageAfter::kGuard) return;  // Windows only
  // Wherever the system puts it, as an emulator's memory lies. The page after the memory
  // is then unmapped again, or its protection changed: /proc/<pid>/mem still reads and
  // writes a PROT_NONE or read-only page, so only Corvane's own check keeps a name out
  // of it.
  void* memory = ::mmap(nullptr, size + kGuardSize, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return;
  void* const page = static_cast<char*>(memory) + size;
  const int changed = after == PageAfter::kUnmapped   ? ::munmap(page, kGuardSize)
                      : after == PageAfter::kNoAccess ? ::mprotect(page, kGuardSize, PROT_NONE)
                      : after == PageAfter::kReadOnly ? ::mprotect(page, kGuardSize, PROT_READ)
                                                      : 0;
  if (changed != 0) {
    ::munmap(memory, size + kGuardSize);
    return;
  }
  address_ = memory;
  mapping_ = memory;
  mapped_ = after == PageAfter::kUnmapped ? size : size + kGuardSize;
}

bool EmulatedMemory::drop_page_after() {
  if (address_ != mapping_ || mapped_ < size_ + kGuardSize) return false;
  if (::munmap(static_cast<char*>(address_) + size_, kGuardSize) != 0) return false;
  mapped_ = size_;
  return true;
}

bool EmulatedMemory::make_hole(std::size_t offset) {
  if (address_ == nullptr || offset >= size_) return false;
  return ::mprotect(static_cast<char*>(address_) + offset - offset % kGuardSize, kGuardSize,
                    PROT_NONE) == 0;
}

EmulatedMemory::~EmulatedMemory() {
  if (mapping_ != nullptr) ::munmap(mapping_, mapped_);
}

struct Requests::State {
  sigset_t stop_signals{};
  sigset_t signals{};  // the stop signals and SIGUSR1
  pid_t parent = 0;
};

Requests::Requests() : state_(std::make_unique<State>()) {
  sigemptyset(&state_->stop_signals);
  sigaddset(&state_->stop_signals, SIGTERM);
  sigaddset(&state_->stop_signals, SIGINT);
  state_->signals = state_->stop_signals;
  sigaddset(&state_->signals, SIGUSR1);
  sigaddset(&state_->signals, SIGUSR2);
  sigaddset(&state_->signals, SIGWINCH);
  sigaddset(&state_->signals, SIGHUP);
  // Blocked, the signals wait for sigtimedwait instead of ending the program.
  sigprocmask(SIG_BLOCK, &state_->signals, nullptr);
  state_->parent = ::getppid();
}

Requests::~Requests() = default;

Request Requests::wait(std::chrono::milliseconds timeout) {
  // As a well-written emulator does: a wait that something outside interrupts, such as a
  // debugger or Corvane holding the thread for a moment, goes on for the time left.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int signal = -1;
  for (auto left = timeout;; left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 deadline - std::chrono::steady_clock::now())) {
    if (left.count() < 0) left = std::chrono::milliseconds(0);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    const timespec interval{static_cast<time_t>(seconds.count()),
                            static_cast<long>((left - seconds).count() * 1'000'000)};
    signal = ::sigtimedwait(&state_->signals, nullptr, &interval);
    if (signal >= 0 || errno != EINTR) break;
  }
  // A test that died without ending it must not leave it running.
  if (::getppid() != state_->parent) return Request::kStop;
  if (signal < 0) return Request::kNone;
  if (sigismember(&state_->stop_signals, signal) == 1) return Request::kStop;
  return signal == SIGUSR1    ? Request::kSwitchRom
         : signal == SIGUSR2  ? Request::kDropPageAfter
         : signal == SIGWINCH ? Request::kReportPause
         : signal == SIGHUP   ? Request::kExecuteAgain
                              : Request::kNone;
}

bool start_vfork_loop(std::uint32_t sleep_ms) {
  std::thread([sleep_ms] {
    for (;;) {
      // vfork on purpose: a thread waiting in it for its child is what an emulator may do
      // while Corvane holds it. The child runs on this thread's stack until it ends;
      // system calls and _exit are all it does there.
      // NOLINTBEGIN(clang-analyzer-security.insecureAPI.vfork,clang-analyzer-unix.Vfork)
      const pid_t child = ::vfork();
      if (child == 0) {
        // Ends with the stand-in rather than outliving it with its output still open.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        const timespec pause{static_cast<time_t>(sleep_ms / 1000),
                             static_cast<long>(sleep_ms % 1000) * 1'000'000};
        ::nanosleep(&pause, nullptr);
        ::_exit(0);
      }
      // NOLINTEND(clang-analyzer-security.insecureAPI.vfork,clang-analyzer-unix.Vfork)
      if (child < 0) return;
      while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
  }).detach();
  return true;
}

namespace {

// What the process that shares the old memory does: waits a minute, or until the
// stand-in that started it is gone, then ends.
int share_old_memory(void* parent) {
  for (int second = 0; second < 60 && ::getppid() == *static_cast<pid_t*>(parent); ++second) {
    ::sleep(1);
  }
  return 0;
}

}  // namespace

void execute_again(char** argv, bool share_memory) {
  if (share_memory) {
    // Never freed: the memory it is given goes with the image being left.
    constexpr std::size_t kStackSize = std::size_t{64} * 1024;
    static pid_t parent = ::getpid();
    parent = ::getpid();
    char* stack = static_cast<char*>(std::malloc(kStackSize));
    if (stack == nullptr ||
        ::clone(share_old_memory, stack + kStackSize, CLONE_VM | SIGCHLD, &parent) < 0) {
      return;
    }
  }
  ::execv("/proc/self/exe", argv);
}

}  // namespace quorrix_standin
