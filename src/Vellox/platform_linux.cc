// The process and memory services on Linux, through /proc. A handle holds a descriptor of
// /proc/<pid>, which stays tied to that one process: once it exits, lookups and memory
// access through the descriptor fail, even when a new process gets the same id.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/pidfd.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Vellox/access_facts_linux.h"
#include "Vellox/bounded_copy_linux.h"
#include "Vellox/module_name.h"
#include "Vellox/platform.h"
#include "Vellox/process_dir_linux.h"
#include "Vellox/protection_keys_linux.h"
#include "Vellox/wine_image_linux.h"
#include "base/file_name.h"
#include "base/grow_buffer.h"
#include "base/unique_fd.h"

namespace vellox::os {

using corvane::file_name_part;
using corvane::UniqueFd;

const Address kMaxAddress = std::numeric_limits<std::int64_t>::max();  // largest off_t
const bool kMatchesBareNames = true;
const char* const kPathSeparators = "/";

struct ProcessHandle::Native {
  UniqueFd dir;  // /proc/<pid>
  // The thread through which the files that show the process's memory (mem, maps, auxv,
  // exe) and the calls by id reach it: its id, and where it is not the first thread, its
  // /proc/<pid>/task/<tid>. The first thread (tid = pid, files in "dir") while it runs;
  // once it has ended (pthread_exit) while others run on, its files and its id reach no
  // memory, and another is taken.
  UniqueFd live;
  ProcessId thread = 0;

  int memory_dir() const { return live ? live.get() : dir.get(); }
  UniqueFd mem;  // /proc/<pid>/mem; none without a read or write right
  // pidfd of the same process, for the liveness check; only on handles from
  // OpenProcessAgain, and none where the kernel has no pidfds.
  UniqueFd pidfd;
  AccessRights access = 0;
  ProcessId pid = 0;
  // The image the memory descriptor reaches: where its AT_RANDOM bytes lie and what they
  // were when "mem" was opened; stamp_at is 0 when they could not be read.
  Address stamp_at = 0;
  std::array<std::uint8_t, 16> stamp{};
};

void ProcessHandle::Free::operator()(Native* native) const noexcept { delete native; }

namespace {

std::string proc_path(ProcessId pid) { return "/proc/" + std::to_string(pid); }

// The whole of file `name`, opened relative to `dir`; nullopt when it cannot be read.
std::optional<std::string> read_file_at(int dir, const char* name) {
  const UniqueFd fd(::openat(dir, name, O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  std::string text;
  char chunk[4096];
  for (;;) {
    const ssize_t got = ::read(fd.get(), chunk, sizeof(chunk));
    if (got == 0) return text;
    if (got < 0 && errno != EINTR) return std::nullopt;
    if (got > 0) text.append(chunk, static_cast<std::size_t>(got));
  }
}

// What a "stat" file says of its thread, or of its process: the state letter, and the
// number of threads of the process that have not been reaped.
struct StatFacts {
  char state = 'X';
  long threads = 0;
};

// The "stat" file relative to `dir`; a state of 'X' when it cannot be read (it cannot once
// the process is reaped).
StatFacts stat_at(int dir) {
  StatFacts facts;
  const std::optional<std::string> stat = read_file_at(dir, "stat");
  if (!stat) return facts;
  // "pid (comm) state ...": comm may itself hold ") ", so look after the last one.
  const std::size_t comm_end = stat->rfind(") ");
  if (comm_end == std::string::npos || comm_end + 2 >= stat->size()) return facts;
  facts.state = (*stat)[comm_end + 2];
  // num_threads is the 20th field, the 17th after the state.
  std::istringstream fields(stat->substr(comm_end + 3));
  std::string skipped;
  for (int field = 4; field < 20 && fields >> skipped; ++field) {
  }
  fields >> facts.threads;
  return facts;
}

bool alive(char state) { return state != 'Z' && state != 'X'; }

// Whether the process whose /proc directory is `dir` still runs: its "stat" can be read
// and shows no zombie or dead state, or a first thread that has ended while others of
// its process run on (a process ends with its last thread).
bool running_at(int dir) {
  const StatFacts facts = stat_at(dir);
  return alive(facts.state) || (facts.state == 'Z' && facts.threads > 1);
}

// Whether the thread whose /proc/<pid>/task/<tid> directory is `dir` runs.
bool thread_running_at(int dir) { return alive(stat_at(dir).state); }

// A thread that runs of the process whose first thread has ended and whose /proc
// directory is `dir`: the first running one listed. Sets `live` to its
// /proc/<pid>/task/<tid> and returns its id; 0 when none runs.
ProcessId open_live_thread(int dir, ProcessId pid, UniqueFd& live) {
  const auto open_thread = [&](ProcessId tid) {
    const std::string name = "task/" + std::to_string(tid);
    live.reset(::openat(dir, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return live && thread_running_at(live.get());
  };
  const int task = ::openat(dir, "task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (task < 0) return 0;
  // closedir closes `task` too.
  const std::unique_ptr<DIR, int (*)(DIR*)> threads(::fdopendir(task), ::closedir);
  if (!threads) {
    ::close(task);
    return 0;
  }
  while (const dirent* entry = ::readdir(threads.get())) {
    ProcessId tid = 0;
    const std::string_view name(entry->d_name);
    if (std::from_chars(name.data(), name.data() + name.size(), tid).ec == std::errc() &&
        tid != pid && open_thread(tid)) {
      return tid;
    }
  }
  live.reset();
  errno = ESRCH;
  return 0;
}

// Picks the thread through which `native` reaches the process's memory: the first while
// it runs, and also where none runs (the process has ended: its files then fail as the
// process's do); otherwise one of the others, opened.
bool open_live_thread(ProcessHandle::Native& native) {
  native.thread = native.pid;
  const StatFacts first = stat_at(native.dir.get());
  if (alive(first.state) || first.threads <= 1) return true;
  const ProcessId other = open_live_thread(native.dir.get(), native.pid, native.live);
  if (other != 0) native.thread = other;
  return true;
}

// Where the AT_RANDOM bytes of the image whose auxiliary vector is `auxv` lie; 0 when it
// names none. The vector is as wide as the process's own words: 8 bytes, or 4 for a
// 32-bit process, whose pairs read as 8-byte words give types no vector has.
Address random_bytes_at(std::string_view auxv) {
  constexpr std::uint64_t kAtNull = 0;
  constexpr std::uint64_t kAtRandom = 25;
  constexpr std::uint64_t kHighestType = 255;
  for (const std::size_t width : {std::size_t{8}, std::size_t{4}}) {
    const auto word = [&](std::size_t at) {
      std::uint64_t value = 0;
      std::memcpy(&value, auxv.data() + at, width);  // little-endian hosts only
      return value;
    };
    Address found = 0;
    bool well_formed = false;
    for (std::size_t at = 0; at + 2 * width <= auxv.size(); at += 2 * width) {
      const std::uint64_t type = word(at);
      if (type > kHighestType) break;
      if (type == kAtRandom) found = word(at + width);
      if (type == kAtNull) {
        well_formed = true;
        break;
      }
    }
    if (well_formed) return found;
  }
  return 0;
}

// Notes which image the memory descriptor of `native` reaches (see ImageReplaced).
void take_image_stamp(ProcessHandle::Native& native) {
  const std::optional<std::string> auxv = read_file_at(native.memory_dir(), "auxv");
  const Address at = auxv ? random_bytes_at(*auxv) : 0;
  if (at == 0) return;
  if (::pread(native.mem.get(), native.stamp.data(), native.stamp.size(), static_cast<off_t>(at)) ==
      static_cast<ssize_t>(native.stamp.size())) {
    native.stamp_at = at;
  }
}

// Opens "mem" relative to `dir` as far as `access` asks; true also when it asks for
// neither reading nor writing. A readable one notes the image it reaches.
bool open_memory(ProcessHandle::Native& native) {
  const bool read = (native.access & kVmRead) != 0;
  const bool write = (native.access & kVmWrite) != 0;
  if (!read && !write) return true;
  const int mode = read && write ? O_RDWR : read ? O_RDONLY : O_WRONLY;
  native.mem.reset(::openat(native.memory_dir(), "mem", mode | O_CLOEXEC));
  if (native.mem && read) take_image_stamp(native);
  return static_cast<bool>(native.mem);
}

// The target of link `name` relative to `dir`, in full, into `target`, whose storage is
// reused so that a search over every process allocates only for an unusually long path.
bool read_link_at(int dir, const char* name, std::string& target) {
  const auto read_link = [&](char* buffer, std::size_t size) -> std::optional<std::size_t> {
    const ssize_t length = ::readlinkat(dir, name, buffer, size);
    if (length <= 0) return std::nullopt;
    return static_cast<std::size_t>(length);
  };
  return corvane::fill_growing(target, 256, std::size_t{1} << 20, read_link);
}

// The image path of a process whose "exe" link is `exe` relative to `dir` (a pinned
// /proc/<pid> with "exe", or AT_FDCWD with "/proc/<pid>/exe"), into `path`. Every way of
// learning a process's image path goes through here. Kernel threads and zombies have no
// "exe" link; neither has a process that is gone.
bool image_path_at(int dir, const char* exe, std::string& path) {
  if (!read_link_at(dir, exe, path)) return false;
  // A link whose file was deleted or replaced reads "<path> (deleted)"; the marker goes
  // only when the file really has no name left, so a file named "x (deleted)" keeps it.
  constexpr std::string_view kDeleted = " (deleted)";
  struct stat file {};
  if (path.ends_with(kDeleted) && ::fstatat(dir, exe, &file, 0) == 0 && file.st_nlink == 0) {
    path.resize(path.size() - kDeleted.size());
  }
  // Under Wine the link names the loader; the Windows program is the image it mapped,
  // shown in the "maps" file beside the link. Only loaders pay for reading it.
  if (IsWineLoader(path)) {
    const std::string_view link(exe);
    std::string maps(link.substr(0, link.size() - std::string_view("exe").size()));
    maps += "maps";
    if (std::optional<WineImage> image = WineImageOf(dir, maps.c_str())) {
      path = std::move(image->path);
    }
  }
  return true;
}

// `pid` as a decimal number, or nullopt when `name` is anything else.
std::optional<ProcessId> parse_pid(std::string_view name) {
  ProcessId pid = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
  if (error != std::errc() || end != name.data() + name.size()) return std::nullopt;
  return pid;
}

// Moves `bytes` between this process and the process's memory at `address` with
// `transfer` (pread's shape), going on after short transfers, which stop at a page that
// cannot be reached, and stopping where nothing more moves. Returns the bytes moved.
template <typename Byte, typename Transfer>
std::size_t transfer_up_to(const ProcessHandle& process, Address address, std::span<Byte> bytes,
                           Transfer transfer) {
  const ProcessHandle::Native* native = process.native();
  if (native == nullptr) {
    errno = EBADF;
    return 0;
  }
  if (!native->mem) {
    errno = EACCES;
    return 0;
  }
  if (address > kMaxAddress) {
    errno = EFAULT;
    return 0;
  }
  // Bytes past the largest offset of "mem" cannot be reached.
  const std::size_t reachable = std::min<Address>(bytes.size(), kMaxAddress - address);
  std::size_t done = 0;
  while (done < reachable) {
    const ssize_t moved = transfer(native->mem.get(), bytes.data() + done, reachable - done,
                                   static_cast<off_t>(address + done));
    if (moved < 0 && errno == EINTR) continue;
    if (moved <= 0) {
      if (moved == 0) errno = EIO;  // unmapped, or the process has exited
      return done;
    }
    done += static_cast<std::size_t>(moved);
  }
  if (done < bytes.size()) errno = EFAULT;
  return done;
}

// A mapping of a file into a process: where it starts and which file it is.
struct Mapping {
  Address start = 0;
  dev_t device = 0;
  ino_t inode = 0;

  bool same_file(const Mapping& other) const {
    return device == other.device && inode == other.inode;
  }
};

// Reads one line of a maps file, "start-end perms offset major:minor inode [path]".
// False for a line of another shape and for anonymous memory (inode 0).
bool parse_file_mapping(const char* line, Mapping& mapping) {
  std::uint64_t start = 0;
  unsigned major_id = 0;
  unsigned minor_id = 0;
  std::uint64_t inode = 0;
  if (std::sscanf(line, "%" SCNx64 "-%*x %*s %*s %x:%x %" SCNu64, &start, &major_id, &minor_id,
                  &inode) != 4 ||
      inode == 0) {
    return false;
  }
  mapping = {start, makedev(major_id, minor_id), static_cast<ino_t>(inode)};
  return true;
}

}  // namespace

std::optional<std::size_t> ListProcessIds(std::span<ProcessId> ids) {
  const std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
  if (!proc) return std::nullopt;
  std::size_t count = 0;
  errno = 0;
  while (count < ids.size()) {
    const dirent* entry = ::readdir(proc.get());
    if (entry == nullptr) {
      if (errno != 0) return std::nullopt;
      break;
    }
    if (const std::optional<ProcessId> pid = parse_pid(entry->d_name)) ids[count++] = *pid;
  }
  return count;
}

bool ListAllProcessIds(std::vector<ProcessId>& ids) {
  ids.clear();
  const UniqueFd proc(::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!proc) return false;
  // Whole batches of entries straight from the kernel: one pass over the directory.
  alignas(dirent64) char batch[32768];
  for (;;) {
    const ssize_t got = ::getdents64(proc.get(), batch, sizeof(batch));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(batch + at);
      at += entry->d_reclen;
      if (entry->d_type != DT_DIR) continue;
      if (const std::optional<ProcessId> pid = parse_pid(entry->d_name)) ids.push_back(*pid);
    }
  }
}

// Every descriptor is opened close-on-exec: none passes to a program this one starts.
ProcessHandle OpenProcessById(AccessRights access, ProcessId pid) {
  if (pid == 0) {  // the idle process: no /proc entry, nothing to open
    errno = EINVAL;
    return {};
  }
  ProcessHandle::NativePtr native(new ProcessHandle::Native());
  native->access = access;
  native->pid = pid;
  native->dir.reset(::open(proc_path(pid).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!native->dir || !open_live_thread(*native) || !open_memory(*native)) return {};
  return ProcessHandle(std::move(native));
}

// A duplicate of the /proc/<pid> descriptor that `held` pins, with "mem" opened relative
// to it and a pidfd of the process for ProcessIsRunning.
ProcessHandle OpenProcessAgain(const ProcessHandle& held, AccessRights access) {
  if (!held) {
    errno = EBADF;
    return {};
  }
  ProcessHandle::NativePtr native(new ProcessHandle::Native());
  native->access = access;
  native->pid = held.native()->pid;
  native->dir.reset(::fcntl(held.native()->dir.get(), F_DUPFD_CLOEXEC, 0));
  if (!native->dir) return {};
  // The pidfd is taken by id, so it is ours only if the pinned process still runs after it
  // was taken (its id cannot pass on before then): the check below makes sure. Without
  // pidfds the liveness check reads "stat" instead.
  native->pidfd.reset(::pidfd_open(static_cast<pid_t>(native->pid), 0));
  // A zombie's mem opens but reads nothing; it has ended like a reaped process.
  if (!running_at(native->dir.get()) || !open_live_thread(*native)) {
    errno = ESRCH;
    return {};
  }
  if (!open_memory(*native)) return {};
  return ProcessHandle(std::move(native));
}

std::optional<std::string> QueryProcessImagePath(const ProcessHandle& process) {
  if (!process) {
    errno = EINVAL;
    return std::nullopt;
  }
  std::string path;
  if (!image_path_at(process.native()->memory_dir(), "exe", path)) return std::nullopt;
  return path;
}

// The "exe" link read by path: no descriptor is kept.
bool QueryProcessImagePathById(ProcessId pid, std::string& path) {
  if (pid == 0) {  // the idle process: no /proc entry
    errno = EINVAL;
    return false;
  }
  // "/proc/<pid>/exe" built in place: no allocation per candidate.
  char link[32] = "/proc/";
  const std::size_t prefix = std::strlen(link);
  char* const end = std::to_chars(link + prefix, link + sizeof(link) - 5, pid).ptr;
  std::memcpy(end, "/exe", 5);
  if (image_path_at(AT_FDCWD, link, path)) return true;
  // A first thread that has ended has no executable; a thread that runs on has.
  const int error = errno;
  const UniqueFd dir(::open(proc_path(pid).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  UniqueFd live;
  if (dir && stat_at(dir.get()).state == 'Z' && open_live_thread(dir.get(), pid, live) != 0) {
    return image_path_at(live.get(), "exe", path);
  }
  errno = error;
  return false;
}

bool CloseProcess(ProcessHandle& handle) {
  if (!handle) {
    errno = EBADF;
    return false;
  }
  handle.release().reset();
  return true;
}

ErrorCode LastError() { return static_cast<ErrorCode>(errno); }

bool ListModules(const ProcessHandle& process, std::vector<Address>& modules) {
  modules.clear();
  const ProcessHandle::Native* native = process.native();
  if (native == nullptr) {
    errno = EBADF;
    return false;
  }
  if ((native->access & kVmRead) == 0) {
    errno = EACCES;
    return false;
  }
  struct stat exe_stat {};
  const std::optional<std::string> maps = read_file_at(native->memory_dir(), "maps");
  if (::fstatat(native->memory_dir(), "exe", &exe_stat, 0) != 0 || !maps) return false;
  Mapping exe{0, exe_stat.st_dev, exe_stat.st_ino};
  // Under Wine the "exe" link is the loader; the executable's module is the program's image.
  std::string exe_path;
  const std::optional<WineImage> wine =
      read_link_at(native->memory_dir(), "exe", exe_path) && IsWineLoader(exe_path)
          ? FindWineImage(*maps)
          : std::nullopt;
  if (wine) exe = {wine->base, wine->device, wine->inode};

  // The maps file runs in address order, so the first mapping of a file is its lowest:
  // the address the module was loaded at.
  std::vector<Mapping> found;
  std::istringstream lines(*maps);
  for (std::string line; std::getline(lines, line);) {
    Mapping mapping;
    if (parse_file_mapping(line.c_str(), mapping) &&
        std::none_of(found.begin(), found.end(),
                     [&](const Mapping& module) { return module.same_file(mapping); })) {
      found.push_back(mapping);
    }
  }
  // The executable's own module comes first, as callers take it for the module base.
  std::stable_partition(found.begin(), found.end(),
                        [&](const Mapping& module) { return module.same_file(exe); });
  // A Windows image starts where its header is mapped, which a stray earlier mapping of
  // the same file must not hide.
  if (wine && !found.empty() && found.front().same_file(exe)) found.front().start = exe.start;

  for (const Mapping& module : found) modules.push_back(module.start);
  return true;
}

namespace {

// Each file of `maps` whose path `wanted` accepts, once, at its lowest mapping: the
// address a library was loaded at. The maps file runs in address order.
template <typename Wanted>
std::vector<ModuleFile> mappings_named(std::string_view maps, const Wanted& wanted) {
  std::vector<ModuleFile> found;
  std::vector<Mapping> files;  // of `found`, in the same order
  while (!maps.empty()) {
    const std::size_t end = maps.find('\n');
    std::string_view line = maps.substr(0, end);
    maps.remove_prefix(end == std::string_view::npos ? maps.size() : end + 1);
    // No field before the path holds a "/".
    const std::size_t slash = line.find('/');
    if (slash == std::string_view::npos) continue;
    std::string_view path = line.substr(slash);
    if (path.ends_with(" (deleted)")) path.remove_suffix(std::string_view(" (deleted)").size());
    Mapping mapping;
    if (!wanted(path) || !parse_file_mapping(std::string(line).c_str(), mapping) ||
        std::any_of(files.begin(), files.end(),
                    [&](const Mapping& file) { return file.same_file(mapping); })) {
      continue;
    }
    files.push_back(mapping);
    found.push_back({std::string(path), mapping.start});
  }
  return found;
}

}  // namespace

std::vector<ModuleFile> FindModules(const ProcessHandle& process, std::string_view name,
                                    bool ignore_case) {
  const ProcessHandle::Native* native = process.native();
  if (native == nullptr || (native->access & kVmRead) == 0 || name.empty()) {
    errno = native == nullptr ? EBADF : EACCES;
    return {};
  }
  const std::optional<std::string> maps = read_file_at(native->memory_dir(), "maps");
  std::string exe_path;
  if (!maps || !read_link_at(native->memory_dir(), "exe", exe_path)) return {};
  // Under Wine a DLL is a Windows image, laid out as the program's own is.
  if (IsWineLoader(exe_path)) {
    if (ignore_case) return {};
    const std::optional<WineImage> image = FindWineModule(*maps, name);
    if (!image) return {};
    return {{image->path, image->base}};
  }
  return modules_named(mappings_named(*maps,
                                      [&](std::string_view path) {
                                        return match_module(path, name, "/", ignore_case) !=
                                               ModuleMatch::kNone;
                                      }),
                       name, "/", ignore_case);
}

std::vector<ModuleFile> ListModuleFiles(const ProcessHandle& process) {
  const ProcessHandle::Native* native = process.native();
  if (native == nullptr || (native->access & kVmRead) == 0) {
    errno = native == nullptr ? EBADF : EACCES;
    return {};
  }
  const std::optional<std::string> maps = read_file_at(native->memory_dir(), "maps");
  if (!maps) return {};
  return mappings_named(*maps, [](std::string_view /*path*/) { return true; });
}

// A 64-bit program reaches the memory of 32-bit and 64-bit processes alike.
bool IsBeyondReach(ProcessId /*pid*/) { return false; }

std::size_t ReadUpTo(const ProcessHandle& process, Address address,
                     std::span<std::uint8_t> buffer) {
  return transfer_up_to(process, address, buffer, ::pread);
}

// process_vm_writev, unlike /proc/<pid>/mem, honours the page's protection: a byte the
// process cannot write now gives EFAULT. Short copies go on from where they stopped; a
// copy that waits for the process's own fault handling is given up (CopyIntoProcess).
std::size_t WriteUpTo(const ProcessHandle& process, Address address,
                      std::span<const std::uint8_t> bytes) {
  const auto write_at = [&process](int /*mem*/, const std::uint8_t* from, std::size_t count,
                                   off_t at) -> ssize_t {
    return CopyIntoProcess(static_cast<pid_t>(process.native()->thread), from, count,
                           static_cast<std::uint64_t>(at));
  };
  return transfer_up_to(process, address, bytes, write_at);
}

namespace {

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_interrupt_actions[std::size(kInterrupts)];
volatile sig_atomic_t g_interrupts_came[std::size(kInterrupts)];

void note_interrupt(int signal) {
  for (std::size_t i = 0; i < std::size(kInterrupts); ++i) {
    if (kInterrupts[i] == signal) g_interrupts_came[i] = 1;
  }
}

}  // namespace

// A handler, not a blocked mask: sigprocmask holds a signal in one thread only, and a
// window's other threads would still be ended by it.
InterruptsHeld::InterruptsHeld() {
  struct sigaction noting {};
  noting.sa_handler = note_interrupt;
  noting.sa_flags = SA_RESTART;
  sigfillset(&noting.sa_mask);
  for (std::size_t i = 0; i < std::size(kInterrupts); ++i) {
    g_interrupts_came[i] = 0;
    ::sigaction(kInterrupts[i], &noting, &g_interrupt_actions[i]);
  }
}

bool InterruptsHeld::came() noexcept {
  return std::any_of(std::begin(g_interrupts_came), std::end(g_interrupts_came),
                     [](sig_atomic_t came) { return came != 0; });
}

InterruptsHeld::~InterruptsHeld() {
  for (std::size_t i = 0; i < std::size(kInterrupts); ++i) {
    ::sigaction(kInterrupts[i], &g_interrupt_actions[i], nullptr);
  }
  // Delivered now with the action they would have met: an ignored one stays ignored.
  for (std::size_t i = 0; i < std::size(kInterrupts); ++i) {
    if (g_interrupts_came[i] != 0) ::raise(kInterrupts[i]);
  }
}

bool ListThreadIds(const ProcessHandle& process, std::vector<ThreadId>& ids) {
  ids.clear();
  if (!process) {
    errno = EBADF;
    return false;
  }
  const int task =
      ::openat(process.native()->dir.get(), "task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (task < 0) return false;
  // closedir closes `task` too.
  const std::unique_ptr<DIR, int (*)(DIR*)> threads(::fdopendir(task), ::closedir);
  if (!threads) {
    ::close(task);
    return false;
  }
  errno = 0;
  while (const dirent* entry = ::readdir(threads.get())) {
    if (const std::optional<ProcessId> tid = parse_pid(entry->d_name)) ids.push_back(*tid);
  }
  return errno == 0;
}

struct HeldThread::Native {
  pid_t tid = 0;
  int signal = 0;  // a signal that stopped it on its way in, passed on when it is let go
};

namespace {

// Whether thread `tid` of the process whose /proc directory is `dir` has ended or is
// ending: no longer listed, or a zombie or dead. The kernel refuses to trace such a
// thread with EPERM, as it refuses one that it forbids.
bool thread_ending(int dir, pid_t tid) {
  const std::string stat = "task/" + std::to_string(tid);
  const UniqueFd task(::openat(dir, stat.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  return !task || !thread_running_at(task.get());
}

}  // namespace

HeldThread::HeldThread(const ProcessHandle& process, ThreadId thread) {
  if (!process) {
    errno = EBADF;
    return;
  }
  auto native = std::make_unique<Native>();
  native->tid = static_cast<pid_t>(thread);
  // Seized, not attached: no SIGSTOP is sent, so nothing outside sees the thread stop.
  if (::ptrace(PTRACE_SEIZE, native->tid, nullptr, nullptr) != 0) {
    const int error = errno;
    const bool gone = error == ESRCH ||
                      (error == EPERM && thread_ending(process.native()->dir.get(), native->tid));
    state_ = gone ? State::kGone : State::kRefused;
    errno = error;
    return;
  }
  const pid_t tid = native->tid;
  native_.reset(native.release());  // seized from here on: let go on destruction
  // A seized thread is refused nothing; one that cannot be interrupted has ended.
  state_ = ::ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr) == 0 ? State::kStopping : State::kGone;
}

HeldThread::State HeldThread::check() {
  if (state_ != State::kStopping) return state_;
  for (;;) {
    int status = 0;
    const pid_t got = ::waitpid(native_->tid, &status, __WALL | WNOHANG);
    if (got < 0 && errno == EINTR) continue;
    if (got == 0) return state_;
    if (got < 0 || WIFEXITED(status) || WIFSIGNALED(status)) {
      state_ = State::kGone;
      return state_;
    }
    if (WIFSTOPPED(status)) {
      // A signal on its way in stops it before the interrupt does; it is owed that signal.
      if ((status >> 16) == 0) native_->signal = WSTOPSIG(status);
      state_ = State::kHeld;
      key_rights_ = ReadKeyRights(native_->tid);
      return state_;
    }
  }
}

// Fails harmlessly for a thread that has not stopped, or has ended.
void HeldThread::LetGo::operator()(Native* native) const noexcept {
  // ptrace takes the signal to pass on in its pointer argument.
  ::ptrace(PTRACE_DETACH, native->tid, nullptr,
           reinterpret_cast<void*>(  // NOLINT(performance-no-int-to-ptr)
               static_cast<std::intptr_t>(native->signal)));
  delete native;
}

namespace {

// The most parts stamp_unchanged reads along with the stamp, in one call.
constexpr std::size_t kMostParts = 7;

// Whether the bytes at AT_RANDOM, read by id, are still those noted at open, with each of
// `parts` (at most kMostParts) read in full in the same call, after them: a read by id
// always reaches the process's current image, where the handle's "mem" keeps reaching the
// image it was opened on while anything shares that image's memory.
bool stamp_unchanged(const ProcessHandle::Native& native, std::span<const MemoryPart> parts = {}) {
  // The stamp first: a read by id stops at the first part it cannot read.
  std::array<std::uint8_t, 16> now{};
  std::array<iovec, kMostParts + 1> local{};
  std::array<iovec, kMostParts + 1> remote{};
  const auto add = [&](std::size_t at, Address address, std::span<std::uint8_t> bytes) {
    local[at] = {bytes.data(), bytes.size()};
    // NOLINTNEXTLINE(performance-no-int-to-ptr): an address in the other process
    remote[at] = {reinterpret_cast<void*>(static_cast<std::uintptr_t>(address)), bytes.size()};
    return bytes.size();
  };
  std::size_t expected = add(0, native.stamp_at, now);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    expected += add(i + 1, parts[i].address, parts[i].bytes);
  }
  const auto count = static_cast<unsigned long>(parts.size() + 1);
  const ssize_t got = ::process_vm_readv(static_cast<pid_t>(native.thread), local.data(), count,
                                         remote.data(), count, 0);
  return got == static_cast<ssize_t>(expected) && now == native.stamp;
}

}  // namespace

bool ImageReplaced(const ProcessHandle& process) {
  const ProcessHandle::Native* native = process.native();
  if (native == nullptr || native->stamp_at == 0) return false;
  return !stamp_unchanged(*native);
}

bool RunsOpenedImage(const ProcessHandle& process) {
  const ProcessHandle::Native* native = process.native();
  if (native == nullptr || native->stamp_at == 0) return ProcessIsRunning(process);
  return stamp_unchanged(*native);
}

bool ReadFromOpenedImage(const ProcessHandle& process, std::span<const MemoryPart> parts) {
  const ProcessHandle::Native* native = process.native();
  if (native != nullptr && native->stamp_at != 0 && parts.size() <= kMostParts) {
    return stamp_unchanged(*native, parts);
  }
  return RunsOpenedImage(process) &&
         std::all_of(parts.begin(), parts.end(), [&](const MemoryPart& part) {
           return ReadUpTo(process, part.address, part.bytes) == part.bytes.size();
         });
}

struct WriterTurn::Native {
  // The file whose flock is the turn: a pidfd of the emulator, or its /proc/<pid>/mem.
  UniqueFd lock;
};

namespace {

// The process that holds the flock on the file of `locked` (device and inode), from
// /proc/locks: "1: FLOCK  ADVISORY  WRITE <pid> <major>:<minor>:<inode> 0 EOF", major and
// minor in hex. nullopt when none is listed, or its holder is in no pid namespace this
// process sees (the kernel shows 0 then).
std::optional<ProcessId> lock_holder(const struct stat& locked) {
  const std::optional<std::string> locks = read_file_at(AT_FDCWD, "/proc/locks");
  if (!locks) return std::nullopt;
  std::istringstream lines(*locks);
  for (std::string line; std::getline(lines, line);) {
    char kind[16] = {};
    unsigned long holder = 0;
    unsigned int major_number = 0;
    unsigned int minor_number = 0;
    unsigned long long inode = 0;
    if (std::sscanf(line.c_str(), "%*s %15s %*s %*s %lu %x:%x:%llu", kind, &holder, &major_number,
                    &minor_number, &inode) == 5 &&
        std::string_view(kind) == "FLOCK" && inode == locked.st_ino &&
        makedev(major_number, minor_number) == locked.st_dev && holder != 0) {
      return static_cast<ProcessId>(holder);
    }
  }
  return std::nullopt;
}

// The real, effective and saved user ids and the effective capabilities in a "status"
// file's text.
struct Identity {
  std::array<std::uint64_t, 3> uids{};
  std::uint64_t capabilities = 0;
};

std::optional<Identity> identity_at(int dir) {
  const std::optional<std::string> status = read_file_at(dir, "status");
  if (!status) return std::nullopt;
  const std::size_t uid_at = status->find("\nUid:");
  const std::size_t caps_at = status->find("\nCapEff:");
  if (uid_at == std::string::npos || caps_at == std::string::npos) return std::nullopt;
  Identity identity;
  std::istringstream uids(status->substr(uid_at + 5));
  std::istringstream caps(status->substr(caps_at + 8));
  if (!(uids >> identity.uids[0] >> identity.uids[1] >> identity.uids[2]) ||
      !(caps >> std::hex >> identity.capabilities)) {
    return std::nullopt;
  }
  return identity;
}

// Whether process `holder` could write the memory of the process whose /proc directory is
// `emulator`, as the kernel's rule for tracing goes: it runs as root or with
// cap_sys_ptrace, or its real user is each of the emulator's users. (The emulator's
// dumpability and Yama's scope may forbid even those; such a holder cannot write either,
// and then only delays a writer.)
bool may_write(ProcessId holder, int emulator) {
  constexpr std::uint64_t kSysPtrace = std::uint64_t{1} << 19;
  const UniqueFd dir(::open(proc_path(holder).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  const std::optional<Identity> writer = dir ? identity_at(dir.get()) : std::nullopt;
  const std::optional<Identity> target = identity_at(emulator);
  if (!writer || !target) return false;
  if (writer->uids[1] == 0 || (writer->capabilities & kSysPtrace) != 0) return true;
  return std::all_of(target->uids.begin(), target->uids.end(),
                     [&](std::uint64_t uid) { return uid == writer->uids[0]; });
}

// A pidfd of the process `process` refers to, whose file is the process's own in every
// /proc mount and pid namespace (pidfs, Linux 6.9: one inode per process, never given to
// another); empty where pidfds share one inode, or the process has ended.
UniqueFd own_pidfd(const ProcessHandle& process) {
  constexpr long kPidfsMagic = 0x50494446;
  UniqueFd pidfd(::pidfd_open(static_cast<pid_t>(process.native()->pid), 0));
  struct statfs file_system {};
  // Taken by id: it is this process's only if the handle's process still runs after it.
  if (!pidfd || ::fstatfs(pidfd.get(), &file_system) != 0 ||
      static_cast<long>(file_system.f_type) != kPidfsMagic || !ProcessIsRunning(process)) {
    return {};
  }
  return pidfd;
}

enum class Turn { kTaken, kBusy, kFailed };

// Takes the flock on `file`, waiting until `deadline`; a holder that `counts` refuses is
// passed over, and kBusy is then returned at once. `holder` is set to the last one seen.
template <typename Counts>
Turn lock_until(int file, std::chrono::steady_clock::time_point deadline, const Counts& counts,
                std::optional<ProcessId>& holder) {
  struct stat locked {};
  if (::fstat(file, &locked) != 0) return Turn::kFailed;
  for (;;) {
    if (::flock(file, LOCK_EX | LOCK_NB) == 0) return Turn::kTaken;
    if (errno != EWOULDBLOCK && errno != EINTR) return Turn::kFailed;
    holder = lock_holder(locked);
    if (!counts(holder)) return Turn::kBusy;
    if (std::chrono::steady_clock::now() >= deadline) return Turn::kBusy;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace

// What identifies the emulator for the turn is its pidfd's inode, one per process in the
// whole system, so writers that see it through different mounts of /proc (a container
// sharing the pid namespace) take one turn. Anyone may open a pidfd and lock it, so a
// holder counts only when it could write the emulator itself (may_write); a stranger's
// lock, or one whose holder this process cannot see, is passed over, and the turn is then
// the flock on the emulator's /proc/<pid>/mem, which only a process that may write the
// emulator can open. That lock is also the turn where pidfds share one inode (before
// Linux 6.9). Either lock goes with its holder, also when it is killed, and belongs to
// the one process: a later one with the same id has another.
WriterTurn::WriterTurn(const ProcessHandle& process, std::uint32_t patience_ms) {
  if (!process) {
    errno = EBADF;
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(patience_ms);
  auto native = std::make_unique<Native>();
  native->lock = own_pidfd(process);
  if (native->lock) {
    const int emulator = process.native()->dir.get();
    const Turn turn = lock_until(
        native->lock.get(), deadline,
        [&](std::optional<ProcessId> holder) { return holder && may_write(*holder, emulator); },
        holder_);
    if (turn == Turn::kTaken) {
      native_ = std::move(native);
      return;
    }
    // Busy with a writer that counts: its turn.
    if (turn == Turn::kBusy && holder_ && may_write(*holder_, emulator)) {
      errno = EWOULDBLOCK;
      return;
    }
    holder_.reset();
  }
  native->lock.reset(::openat(process.native()->dir.get(), "mem", O_RDONLY | O_CLOEXEC));
  if (!native->lock) return;
  const Turn turn = lock_until(
      native->lock.get(), deadline, [](std::optional<ProcessId> /*holder*/) { return true; },
      holder_);
  if (turn == Turn::kTaken) {
    holder_.reset();
    native_ = std::move(native);
    return;
  }
  if (turn == Turn::kBusy) errno = EWOULDBLOCK;
}

WriterTurn::~WriterTurn() = default;

// A handle from OpenProcessAgain polls its pidfd; others, and kernels without pidfds, read
// "stat" relative to the pinned /proc/<pid> descriptor, which fails once the process is
// reaped.
bool ProcessIsRunning(const ProcessHandle& process) {
  if (!process) return false;
  const ProcessHandle::Native& native = *process.native();
  if (!native.pidfd) return running_at(native.dir.get());
  // Readable once the process has exited, a zombie included; one call, no file read.
  pollfd exited{native.pidfd.get(), POLLIN, 0};
  int ready = 0;
  do {
    ready = ::poll(&exited, 1, 0);
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) return running_at(native.dir.get());
  return ready == 0;
}

// From the command line's first word or the kernel's 15-byte "comm" name, both of which
// the process may set itself.
std::optional<std::string> GuessProcessFileName(ProcessId pid, ErrorCode path_error) {
  // Kernel threads, zombies and ended processes have no executable at all; only a
  // refusal leaves something to guess from.
  if (path_error != EACCES && path_error != EPERM) return std::nullopt;
  const UniqueFd dir(::open(proc_path(pid).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return std::nullopt;
  // Another user's "exe" is closed to us; "comm" (the file name cut to 15 bytes) and the
  // command line are not.
  std::optional<std::string> comm = read_file_at(dir.get(), "comm");
  if (!comm) return std::nullopt;
  if (comm->ends_with('\n')) comm->pop_back();
  const std::optional<std::string> cmdline = read_file_at(dir.get(), "cmdline");
  if (cmdline) {
    const std::string first = cmdline->substr(0, cmdline->find('\0'));
    std::string file(file_name_part(first, "/"));
    if (file.starts_with(*comm)) return file;
  }
  return comm;
}

namespace {

std::string user_name(uid_t uid) {
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(4096);
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
    return found->pw_name;
  }
  return "uid " + std::to_string(uid);
}

// Field `field` of the "Uid:" line of a "status" file: 0 real, 1 effective.
std::optional<uid_t> status_uid(int dir, int field) {
  const std::optional<std::string> status = read_file_at(dir, "status");
  if (!status) return std::nullopt;
  const std::size_t at = status->find("\nUid:");
  if (at == std::string::npos) return std::nullopt;
  std::istringstream ids(status->substr(at + 5));
  uid_t uid = 0;
  for (int i = 0; i <= field; ++i) {
    if (!(ids >> uid)) return std::nullopt;
  }
  return uid;
}

// A number after `key` (a line start such as "\nTracerPid:") in a "status" file.
std::optional<ProcessId> status_number(const std::string& status, std::string_view key) {
  const std::size_t at = status.find(key);
  if (at == std::string::npos) return std::nullopt;
  std::istringstream value(status.substr(at + key.size()));
  ProcessId number = 0;
  if (!(value >> number)) return std::nullopt;
  return number;
}

}  // namespace

// From "status", not from the owner of /proc/<pid>: the kernel gives a non-dumpable
// process's files to root, whoever it runs as.
std::string ProcessOwner(ProcessId pid) {
  const UniqueFd dir(::open(proc_path(pid).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  const std::optional<uid_t> uid = dir ? status_uid(dir.get(), 0) : std::nullopt;
  return uid ? user_name(*uid) : std::string();
}

// The kernel gives the files in /proc/<pid> of a non-dumpable process to root (the folder
// itself keeps its owner); a process that runs as root tells nothing that way, and root
// may read it anyway.
bool ForbidsReaders(ProcessId pid) {
  const UniqueFd dir(::open(proc_path(pid).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return false;
  struct stat owner {};
  if (::fstatat(dir.get(), "status", &owner, 0) != 0 || owner.st_uid != 0) return false;
  const std::optional<uid_t> effective = status_uid(dir.get(), 1);
  return effective && *effective != 0;
}

// Each thread has a tracer of its own: strace -p takes them all, a debugger may take one.
std::optional<ProcessId> TracerOf(const ProcessHandle& process) {
  std::vector<ThreadId> threads;
  if (!ListThreadIds(process, threads)) return std::nullopt;
  const ProcessId self = CurrentProcessId();
  for (const ThreadId thread : threads) {
    const std::string name = "task/" + std::to_string(thread) + "/status";
    const std::optional<std::string> status =
        read_file_at(process.native()->dir.get(), name.c_str());
    if (!status) continue;
    const std::optional<ProcessId> tracer = status_number(*status, "\nTracerPid:");
    if (tracer && *tracer != 0 && *tracer != self) return tracer;
  }
  return std::nullopt;
}

std::string DescribeError(ErrorCode code) { return std::strerror(static_cast<int>(code)); }

ProcessId CurrentProcessId() { return static_cast<ProcessId>(::getpid()); }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  const auto lower = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [&](char x, char y) { return lower(x) == lower(y); });
}

AccessFacts QueryAccessFacts() {
  AccessFacts facts;
  const std::optional<std::string> scope =
      read_file_at(AT_FDCWD, "/proc/sys/kernel/yama/ptrace_scope");
  if (scope && !scope->empty()) facts.ptrace_scope = scope->substr(0, scope->find('\n'));
  return facts;
}

int ProcessDirectory(const ProcessHandle& process) {
  return process.native() == nullptr ? -1 : process.native()->memory_dir();
}

ProcessId HandleProcessId(const ProcessHandle& process) {
  return process.native() == nullptr ? 0 : process.native()->thread;
}

}  // namespace vellox::os
