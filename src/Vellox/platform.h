// The operating-system calls under Vellox: one small primitive per job, each saying how
// much it did (bytes moved, ids listed), named apart from the Windows services they stand
// for so that this header and <windows.h>/<psapi.h> can be included together in any
// order. One implementation per platform (platform_linux.cc, platform_win.cc), picked by
// the build. No OS header is visible here.
#ifndef CORVANE_VELLOX_PLATFORM_H_
#define CORVANE_VELLOX_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellox::os {

using ProcessId = std::uint32_t;
using Address = std::uint64_t;
using ErrorCode = std::uint32_t;
using AccessRights = std::uint32_t;

// Access rights, with the values of their Windows namesakes.
inline constexpr AccessRights kQueryInformation = 0x400;  // PROCESS_QUERY_INFORMATION
inline constexpr AccessRights kVmOperation = 0x8;         // PROCESS_VM_OPERATION
inline constexpr AccessRights kVmRead = 0x10;             // PROCESS_VM_READ
inline constexpr AccessRights kVmWrite = 0x20;            // PROCESS_VM_WRITE
// SYNCHRONIZE: the right to wait for the process to end; ProcessIsRunning needs it on
// Windows.
inline constexpr AccessRights kSynchronize = 0x00100000;

// Highest address another process's memory can be reached at through this platform.
extern const Address kMaxAddress;

// On Linux executables rarely end in ".exe", so a search for "name.exe" also accepts
// the bare "name" there; on Windows it does not.
extern const bool kMatchesBareNames;

// The characters that separate folders in an executable's path: "/" on Linux, where "\"
// may be part of a file name; "\" and "/" on Windows.
extern const char* const kPathSeparators;

// An owned process handle; empty when an open failed. Closing happens in the destructor
// or by CloseProcess. What it holds is the platform's.
class ProcessHandle {
 public:
  struct Native;
  // Frees a Native: per platform, where its type is complete.
  struct Free {
    void operator()(Native* native) const noexcept;
  };
  using NativePtr = std::unique_ptr<Native, Free>;

  ProcessHandle() noexcept = default;
  explicit ProcessHandle(NativePtr native) noexcept : native_(std::move(native)) {}

  explicit operator bool() const noexcept { return native_ != nullptr; }
  Native* native() const noexcept { return native_.get(); }
  NativePtr release() noexcept { return std::move(native_); }

 private:
  NativePtr native_;
};

// EnumProcesses. Fills `ids` from its start with ids of running processes, as many as it
// has room for, and returns how many it filled; nullopt when the list cannot be read. A
// count of ids.size() means the list may have been cut: ask again with more room.
std::optional<std::size_t> ListProcessIds(std::span<ProcessId> ids);

// EnumProcesses with room for every process: replaces `ids` with the ids of all running
// processes. Returns false when the list cannot be read.
bool ListAllProcessIds(std::vector<ProcessId>& ids);

// OpenProcess. Opens process `pid` with `access`. Returns an empty handle on failure (LastError
// tells why). After the process exits, every call through the handle fails; it never
// reaches a later process that got the same id. The handle is never passed on to programs
// this process starts.
ProcessHandle OpenProcessById(AccessRights access, ProcessId pid);

// OpenProcess on the process of a held handle. Opens the very process `held` refers to once more,
// with `access`, never a later process that took its id. Empty when `held` is empty, when that
// process has exited (a zombie has) or refuses `access`. `held` stays open and unchanged; the
// new handle is never passed on, as with OpenProcessById.
ProcessHandle OpenProcessAgain(const ProcessHandle& held, AccessRights access);

// GetProcessImageFileName. The whole path of the process's executable, as UTF-8; nullopt when it
// cannot be read in full or exactly (no executable, process gone, refused, a path the platform
// cannot give without changing a character). A file deleted while the process runs keeps its
// last path; a file really named "x (deleted)" keeps that name.
std::optional<std::string> QueryProcessImagePath(const ProcessHandle& process);

// GetProcessImageFileName for process `pid` with no handle kept: puts the whole path of its
// executable, as QueryProcessImagePath gives it, into `path` (whose storage is reused) and
// returns true; false when it cannot be read in full. Nothing ties the answer to a process
// once it returns: a caller that wants the process opens it and asks again through the
// handle.
bool QueryProcessImagePathById(ProcessId pid, std::string& path);

// CloseHandle. Releases `handle` and leaves it empty. Returns false when it was already empty.
bool CloseProcess(ProcessHandle& handle);

// GetLastError. The calling thread's last platform error code.
ErrorCode LastError();

// EnumProcessModules. Replaces `modules` with the load addresses of all the process's
// modules, the executable's own first. False, with `modules` empty, without the read right
// or when the process is gone (LastError tells why).
bool ListModules(const ProcessHandle& process, std::vector<Address>& modules);

// A module loaded in a process: the path of its file, as the platform gives it, and its
// load address.
struct ModuleFile {
  std::string path;
  Address base = 0;
};

// EnumProcessModulesEx with LIST_MODULES_ALL, and the modules' paths. The modules of the
// process that `name` names (vellox::modules_named: a file name, or the end of a path at a
// folder boundary, such as "b/libcore.so"; else, when no module is named so, that name
// followed by a version suffix, as "libcore.so.2" names the file "libcore.so.2.0.1" that
// the loader maps for it), each file once at its load address: on Linux
// its lowest mapping, and for a program that Wine runs where Wine loaded that PE image
// (there only the lowest such image is listed, and never for `ignore_case`). Letter case
// counts unless `ignore_case`. In address order on Linux, the system's order on Windows.
// Empty when there is none, or without the read right.
std::vector<ModuleFile> FindModules(const ProcessHandle& process, std::string_view name,
                                    bool ignore_case);

// EnumProcessModulesEx with LIST_MODULES_ALL, and the modules' paths: every module of the
// process (the executable and each library), each file once at its load address as
// FindModules gives it. Linux: the files mapped in its address space, as ELF objects; a
// Windows image that Wine loaded is not among them. Empty without the read right.
std::vector<ModuleFile> ListModuleFiles(const ProcessHandle& process);

// IsWow64Process. True when this program cannot reach process `pid`'s memory because that
// process is wider: a 32-bit program under WOW64 facing a native 64-bit one. False when
// it can, or when that cannot be told.
bool IsBeyondReach(ProcessId pid);

// ReadProcessMemory up to the first byte that cannot be read. Copies the bytes from
// `address` of the process on into `buffer`, in order, and stops at the first one it
// cannot read (an unmapped or unreadable page, the end of the reachable addresses, the
// process gone). Returns how many it copied: buffer.size() when all of them, 0 for an
// empty buffer or an empty handle. When fewer, LastError tells why, and the rest of
// `buffer` is unspecified.
std::size_t ReadUpTo(const ProcessHandle& process, Address address, std::span<std::uint8_t> buffer);

// WriteProcessMemory up to the first byte that cannot be written, without its lifting of a
// read-only protection. Copies `bytes` to `address` of the process on, in order, refusing
// any byte on a page the process cannot write at that moment (Linux: process_vm_writev;
// Windows: NtWriteVirtualMemory after asking the page's protection), and stops at the
// first refused byte. Returns how many it copied: bytes.size() when all of them, 0 for
// none or an empty handle; when fewer, LastError tells why, and nothing from the refused
// byte on was written.
std::size_t WriteUpTo(const ProcessHandle& process, Address address,
                      std::span<const std::uint8_t> bytes);

// VirtualQueryEx over each page of `address` .. `address` + `size`. True when every byte of
// it lies in memory that the process itself may write: committed, writable (copy-on-write
// counts) and no guard page. True for no bytes at a reachable address. False otherwise,
// for an empty handle, and when the range cannot be told (LastError tells why). Asks only;
// never changes a protection.
bool IsMemoryWritable(const ProcessHandle& process, Address address, std::size_t size);

// Whether memory protection keys let the threads of a held process write every byte of
// `address` .. `address` + `size`, which IsMemoryWritable accepted: false when a mapping
// of the range carries a key that `key_rights` (ProcessHold::key_rights: the rights of
// all its threads together) denies writes to, or the key cannot be told. Rights that deny
// no key answer at once. Linux: the mapping's "ProtectionKey" in smaps. Windows has no
// such keys: always true.
bool KeysLetWrite(const ProcessHandle& process, Address address, std::size_t size,
                  std::uint32_t key_rights);

// Holds the requests that end a program from outside while it lives, in every thread, and
// delivers those that came when it goes, with the actions they had before. For writes that
// must not stop halfway, and for an emulator held still that must go on again. Not nested;
// one thread at a time. Linux: SIGINT, SIGTERM, SIGHUP. Windows: the console's Ctrl+C and
// Ctrl+Break (then ended as their default handler ends a program), and a closing
// console, logoff or shutdown, which wait until it goes.
class InterruptsHeld {
 public:
  InterruptsHeld();
  ~InterruptsHeld();
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;

  // True once a request to end has come since construction: a caller that has not begun
  // what must not stop halfway gives up instead, so that the request ends it at once.
  static bool came() noexcept;
};

// The threads of a process, and holding one still. The whole process is held by
// vellox::ProcessHold, which lists and holds its threads until none is left running.
using ThreadId = std::uint32_t;

// Toolhelp32's thread snapshot, or /proc/<pid>/task: replaces `ids` with the ids of the
// process's threads now. False when they cannot be listed (LastError tells why).
bool ListThreadIds(const ProcessHandle& process, std::vector<ThreadId>& ids);

// One thread of a process held still while the object lives, and let go when it goes.
// Linux: PTRACE_SEIZE and PTRACE_INTERRUPT, then PTRACE_DETACH; never SIGSTOP, which a
// shell's job control would see. Windows: SuspendThread, then ResumeThread. The
// constructor only asks the thread to stop and returns at once; check() tells whether it
// has, so that a caller can ask every thread first and then wait for all of them, with a
// deadline of its own: a thread busy in the system (Linux: waiting in vfork for its child)
// stops only when it comes back. Linux ties a held thread to the thread of this process
// that held it: make, check and destroy it on one thread, and end that thread to let go
// of a thread that has not stopped yet (the kernel detaches it then; PTRACE_DETACH cannot).
class HeldThread {
 public:
  enum class State {
    kStopping,  // asked to stop, not stopped yet
    kHeld,
    kGone,     // the thread ended (or is ending) before it could be held: nothing to hold
    kRefused,  // the system refused to hold it (LastError tells why)
  };
  struct Native;

  HeldThread(const ProcessHandle& process, ThreadId thread);

  // The state now, looking without waiting whether a stopping thread has stopped.
  State check();
  State state() const noexcept { return state_; }
  // Once held, which memory protection keys the thread may not access or write: its PKRU
  // register (two bits per key, access-disable then write-disable, key 0 lowest); nullopt
  // where the CPU has no such keys (and on Windows) or it could not be read.
  std::optional<std::uint32_t> key_rights() const noexcept { return key_rights_; }

 private:
  // Lets the thread go on and frees what held it; per platform, where Native is complete.
  struct LetGo {
    void operator()(Native* native) const noexcept;
  };

  std::unique_ptr<Native, LetGo> native_;
  State state_ = State::kRefused;
  std::optional<std::uint32_t> key_rights_;
};

// True when the process that `process` refers to now runs another image than the one the
// handle's memory reads reach: it executed a program again (execve keeps the id and the
// start time, and gives a new layout), and an address learnt before means nothing now.
// Linux: the 16 random bytes that the kernel lays out for each new image (AT_RANDOM),
// read through the handle when it was opened, compared with those the process has now;
// one small read. Windows: a process never changes its image, so always false. False
// when the handle could not learn them (no read right).
bool ImageReplaced(const ProcessHandle& process);

// True while the process that `process` refers to runs and still runs the image its handle
// was opened on: ProcessIsRunning and !ImageReplaced in one. Linux: where the handle knows
// its image's random bytes, their one read by id tells both (an ended process, a zombie
// included, has no memory to read, and a later process that took the id has other bytes),
// which saves the poll a call; otherwise ProcessIsRunning. Windows: ProcessIsRunning.
bool RunsOpenedImage(const ProcessHandle& process);

// One part of another process's memory to read: where it starts, and the room for it.
struct MemoryPart {
  Address address = 0;
  std::span<std::uint8_t> bytes;
};

// ReadUpTo of each of `parts`, all from the image that `process` was opened on. True
// only when every part was read in full and that image still runs (RunsOpenedImage);
// false otherwise, with the parts' bytes unspecified: a caller that wants to know which
// part fails reads them one by one with ReadUpTo, which on Linux also reads pages the
// process itself may not, where these reads may not. Linux: where the handle knows its
// image's random bytes, one read by id of them and every part (at most 7) together, so
// that the parts and the check come from one image in one call, the poll's check words
// costing no call of their own; otherwise RunsOpenedImage and ReadUpTo of each part.
// Windows: ReadUpTo of each part.
bool ReadFromOpenedImage(const ProcessHandle& process, std::span<const MemoryPart> parts);

// This process's turn at writing into another process, which no other Corvane has while
// it lives. Only a process that may write that process can hold it: Linux, a flock on
// its /proc/<pid>/mem, which nobody else can open; Windows, a named mutex in the session
// namespace named after its id and creation time. Waits up to `patience` for the turn;
// empty when it did not come (holder() may then name who has it), or when it cannot be
// taken at all (LastError tells why). Make and destroy it on one thread: on Windows a
// thread that holds the turn is granted it again at once.
class WriterTurn {
 public:
  struct Native;

  WriterTurn(const ProcessHandle& process, std::uint32_t patience_ms);
  ~WriterTurn();
  WriterTurn(const WriterTurn&) = delete;
  WriterTurn& operator=(const WriterTurn&) = delete;

  explicit operator bool() const noexcept { return native_ != nullptr; }
  // The process that kept the turn while this one waited, when the system tells it
  // (Linux); nullopt otherwise and when the turn was had.
  std::optional<ProcessId> holder() const noexcept { return holder_; }

 private:
  std::unique_ptr<Native> native_;
  std::optional<ProcessId> holder_;
};

// WaitForSingleObject with no wait. True while the process `process` refers to has not exited;
// false once it has (a zombie has exited) and for an empty handle. Asks through the handle, never
// by id, so a later process with the same id never counts. The handle needs kSynchronize on
// Windows.
bool ProcessIsRunning(const ProcessHandle& process);

// Explaining a refused memory access. Never used to find or attach to a process.

// The file name of process `pid`'s executable as far as anyone may learn it, as UTF-8,
// for when QueryProcessImagePathById has just failed for it with `path_error`; nullopt
// when not even that can be read or the process has no executable. The name may come
// from what the process says of itself, so it only serves to explain. Linux: only a
// refused "exe" leaves something to guess from. Windows: the image's name through the
// limited query right, which far more processes grant, for a path of any length.
std::optional<std::string> GuessProcessFileName(ProcessId pid, ErrorCode path_error);

// The user process `pid` runs as, by name when known; empty when it cannot be told.
std::string ProcessOwner(ProcessId pid);

// True when process `pid` forbids every other process of its own user to read its memory:
// on Linux, one that made itself non-dumpable (prctl PR_SET_DUMPABLE 0), which only root
// or cap_sys_ptrace may then open. False when it does not or that cannot be told; always
// false on Windows, where a process's own user may open it whatever it sets.
bool ForbidsReaders(ProcessId pid);

// The process that debugs (Linux: traces, as strace -p or gdb do) any thread of the
// process `process` refers to, other than this process; nullopt when none does or it
// cannot be told. A traced thread cannot be held still by anyone else. Windows: always
// nullopt, as a debugger does not keep a thread from being suspended.
std::optional<ProcessId> TracerOf(const ProcessHandle& process);

// The platform's text for error code `code`.
std::string DescribeError(ErrorCode code);

// GetCurrentProcessId. The id of this process.
ProcessId CurrentProcessId();

// CompareStringOrdinal with bIgnoreCase. True when UTF-8 texts `a` and `b` differ at most
// in letter case: on Windows as the system folds case, each character by its own upper
// case, which is how its file systems tell file names apart; on Linux, whose file names
// differ in any byte, in ASCII letters only. Texts that are not UTF-8 count as equal only
// when they are the same bytes.
bool EqualIgnoringCase(std::string_view a, std::string_view b);

}  // namespace vellox::os

#endif  // CORVANE_VELLOX_PLATFORM_H_
