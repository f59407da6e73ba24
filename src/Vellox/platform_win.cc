// The process and memory services on Windows: kernel32, psapi and advapi32, called
// directly. A handle holds the HANDLE from OpenProcess; while it is open Windows keeps
// the process object, and with it the id, from going to another process.
#include <windows.h>
// psapi.h and tlhelp32.h need the types of windows.h.
#include <psapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Vellox/access_facts_win.h"
#include "Vellox/module_name.h"
#include "Vellox/platform.h"
#include "Vellox/platform_win.h"
#include "base/file_name.h"
#include "base/grow_buffer.h"
#include "base/utf8.h"
#include "base/wide_text_win.h"

namespace vellox::os {

static_assert(kQueryInformation == PROCESS_QUERY_INFORMATION &&
              kVmOperation == PROCESS_VM_OPERATION && kVmRead == PROCESS_VM_READ &&
              kVmWrite == PROCESS_VM_WRITE && kSynchronize == SYNCHRONIZE);
static_assert(sizeof(ProcessId) == sizeof(DWORD));

// A pointer is as wide as the build: 32-bit programs reach 32-bit addresses only.
const Address kMaxAddress = std::numeric_limits<std::uintptr_t>::max();
const bool kMatchesBareNames = false;
const char* const kPathSeparators = "\\/";

void ProcessHandle::Free::operator()(Native* native) const noexcept { delete native; }

namespace {

// The HANDLE behind `process`; nullptr for an empty one, with the last error set as
// Windows sets it for a bad handle.
HANDLE handle_of(const ProcessHandle& process) {
  if (!process) {
    ::SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return process.native()->handle.get();
}

// Wraps what OpenProcess returned; empty when it failed (the last error stays its).
ProcessHandle wrap(HANDLE handle) {
  if (handle == nullptr) return {};
  ProcessHandle::NativePtr native(new ProcessHandle::Native());
  native->handle.reset(handle);
  return ProcessHandle(std::move(native));
}

// An address in the other process, never dereferenced here.
LPVOID remote_pointer(Address address) {
  return reinterpret_cast<LPVOID>(  // NOLINT(performance-no-int-to-ptr)
      static_cast<std::uintptr_t>(address));
}

// The HANDLE behind `process` for the `size` bytes at `address`; nullptr, with the last
// error set, for an empty handle or for a range that a pointer of this build cannot
// reach (remote_pointer would wrap it to another address).
HANDLE handle_for_range(const ProcessHandle& process, Address address, std::size_t size) {
  const HANDLE handle = handle_of(process);
  if (handle == nullptr) return nullptr;
  if (address > kMaxAddress || size > kMaxAddress - address) {
    ::SetLastError(ERROR_INVALID_ADDRESS);
    return nullptr;
  }
  return handle;
}

// ReadProcessMemory or WriteProcessMemory, as `transfer`, of all of `bytes` in one call.
template <typename Byte, typename Transfer>
bool transfer_whole(HANDLE handle, Address address, std::span<Byte> bytes, Transfer transfer) {
  SIZE_T moved = 0;
  // A transfer of only part of the bytes may still report success on some systems.
  return transfer(handle, remote_pointer(address), bytes.data(), bytes.size(), &moved) != 0 &&
         moved == bytes.size();
}

// The system's page: the unit that memory is protected in.
std::size_t page_size() {
  static const std::size_t size = [] {
    SYSTEM_INFO info{};
    ::GetSystemInfo(&info);
    return static_cast<std::size_t>(info.dwPageSize);
  }();
  return size;
}

// `transfer` of `bytes` up to the first byte it cannot move. Both calls fail whole when
// any byte fails, so after a failed call over all of them it goes page by page (a page's
// bytes share their protection) and stops at the first page that fails.
template <typename Byte, typename Transfer>
std::size_t transfer_up_to(const ProcessHandle& process, Address address, std::span<Byte> bytes,
                           Transfer transfer) {
  const HANDLE handle = handle_of(process);
  if (handle == nullptr || bytes.empty()) return 0;
  if (address > kMaxAddress) {
    ::SetLastError(ERROR_INVALID_ADDRESS);
    return 0;
  }
  // Bytes past the highest address a pointer of this build holds cannot be reached.
  const auto reachable =
      static_cast<std::size_t>(std::min<Address>(bytes.size(), kMaxAddress - address));
  std::size_t done = 0;
  if (transfer_whole(handle, address, bytes.first(reachable), transfer)) {
    done = reachable;
  } else {
    while (done < reachable) {
      const Address at = address + done;
      const std::size_t chunk =
          std::min<std::size_t>(reachable - done, page_size() - at % page_size());
      if (!transfer_whole(handle, at, bytes.subspan(done, chunk), transfer)) return done;
      done += chunk;
    }
  }
  if (done < bytes.size()) ::SetLastError(ERROR_INVALID_ADDRESS);
  return done;
}

// A buffer Windows fills with a variable-sized token record, asked for twice: once for
// its size and once for the record.
std::vector<std::uint8_t> token_information(HANDLE token, TOKEN_INFORMATION_CLASS kind) {
  DWORD size = 0;
  ::GetTokenInformation(token, kind, nullptr, 0, &size);
  if (size == 0) return {};
  std::vector<std::uint8_t> buffer(size);
  if (!::GetTokenInformation(token, kind, buffer.data(), size, &size)) return {};
  return buffer;
}

}  // namespace

std::optional<std::size_t> ListProcessIds(std::span<ProcessId> ids) {
  // ProcessId and DWORD are both 32 bits but distinct types: copy instead of aliasing.
  std::vector<DWORD> listed(std::min<std::size_t>(ids.size(), MAXDWORD / sizeof(DWORD)));
  DWORD filled = 0;
  if (!::EnumProcesses(listed.data(), static_cast<DWORD>(listed.size() * sizeof(DWORD)), &filled)) {
    return std::nullopt;
  }
  const std::size_t count = filled / sizeof(DWORD);
  std::copy_n(listed.begin(), count, ids.begin());
  return count;
}

bool ListAllProcessIds(std::vector<ProcessId>& ids) {
  // EnumProcesses cannot say how many there are.
  const auto list = [](ProcessId* room, std::size_t size) { return ListProcessIds({room, size}); };
  return corvane::fill_growing(ids, 1024, std::size_t{1} << 25, list);
}

ProcessHandle OpenProcessById(AccessRights access, ProcessId pid) {
  // Never inheritable: a program Corvane starts must not get a way into the emulator.
  return wrap(::OpenProcess(access, FALSE, pid));
}

ProcessHandle OpenProcessAgain(const ProcessHandle& held, AccessRights access) {
  const HANDLE handle = handle_of(held);
  if (handle == nullptr) return {};
  // While `held` is open the id names the very same process, even after it has exited.
  const DWORD pid = ::GetProcessId(handle);
  if (pid == 0) return {};
  ProcessHandle again = wrap(::OpenProcess(access, FALSE, pid));
  if (!again) return {};
  // OpenProcess still succeeds for an exited process whose object a handle keeps, so
  // ask whether it runs: through the new handle when it may wait, otherwise through one
  // that may, released at once.
  bool running = false;
  if ((access & kSynchronize) != 0) {
    running = ProcessIsRunning(again);
  } else {
    running = ProcessIsRunning(wrap(::OpenProcess(SYNCHRONIZE, FALSE, pid)));
  }
  if (!running) {
    // What OpenProcess reports for an id that names no process.
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return {};
  }
  return again;
}

std::optional<std::string> QueryProcessImagePath(const ProcessHandle& process) {
  const HANDLE handle = handle_of(process);
  if (handle == nullptr) return std::nullopt;
  // UTF-16, not narrow: a narrow path comes in the ANSI code page, whose best-fit mapping
  // turns the characters it lacks into look-alikes or "?". An executable named in
  // full-width letters would read as "odd.exe", and "odd" with a star as "odd?.exe".
  wchar_t path[MAX_PATH] = {};
  const DWORD length = ::GetProcessImageFileNameW(handle, path, MAX_PATH);
  // Zero is a failure, also for a path that does not fit; a length that fills the whole
  // buffer leaves no room for the end mark, so it cannot be a whole path either.
  if (length == 0 || length >= MAX_PATH) return std::nullopt;
  // nullopt also for a path that is not valid UTF-16 (an unpaired surrogate).
  return corvane::strict_utf8_from_wide(std::wstring_view(path, length));
}

bool QueryProcessImagePathById(ProcessId pid, std::string& path) {
  const ProcessHandle process = OpenProcessById(kQueryInformation, pid);
  std::optional<std::string> found = QueryProcessImagePath(process);
  if (!found) return false;
  path = std::move(*found);
  return true;
}

bool CloseProcess(ProcessHandle& handle) {
  if (!handle) {
    ::SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  handle.release().reset();
  return true;
}

ErrorCode LastError() { return static_cast<ErrorCode>(::GetLastError()); }

namespace {

// EnumProcessModulesEx with `filter`, into `modules`, in the system's order; false when the
// modules cannot be listed. Asked again with the room it said it needs while a module
// loaded in between leaves that too small.
bool list_module_handles(HANDLE handle, DWORD filter, std::vector<HMODULE>& modules) {
  modules.resize(256);
  for (;;) {
    DWORD needed = 0;
    const auto bytes = static_cast<DWORD>(modules.size() * sizeof(HMODULE));
    if (!::EnumProcessModulesEx(handle, modules.data(), bytes, &needed, filter)) {
      modules.clear();
      return false;
    }
    modules.resize(needed / sizeof(HMODULE));
    if (needed <= bytes) return true;
  }
}

}  // namespace

// LIST_MODULES_DEFAULT is what EnumProcessModules lists.
bool ListModules(const ProcessHandle& process, std::vector<Address>& modules) {
  modules.clear();
  const HANDLE handle = handle_of(process);
  std::vector<HMODULE> listed;
  if (handle == nullptr || !list_module_handles(handle, LIST_MODULES_DEFAULT, listed)) {
    return false;
  }
  for (const HMODULE module : listed) modules.push_back(reinterpret_cast<std::uintptr_t>(module));
  return true;
}

namespace {

// Each module of the process whose path `wanted` accepts, at its load address.
template <typename Wanted>
std::vector<ModuleFile> modules_wanted(const ProcessHandle& process, const Wanted& wanted) {
  const HANDLE handle = handle_of(process);
  // LIST_MODULES_ALL: plain EnumProcessModules from a 64-bit program lists none of a 32-bit
  // process's libraries.
  std::vector<HMODULE> modules;
  if (handle == nullptr || !list_module_handles(handle, LIST_MODULES_ALL, modules)) return {};
  std::vector<ModuleFile> found;
  for (const HMODULE module : modules) {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameExW(handle, module, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) continue;
    std::optional<std::string> text =
        corvane::strict_utf8_from_wide(std::wstring_view(path, length));
    if (text && wanted(*text)) {
      found.push_back({std::move(*text), reinterpret_cast<std::uintptr_t>(module)});
    }
  }
  return found;
}

}  // namespace

std::vector<ModuleFile> FindModules(const ProcessHandle& process, std::string_view name,
                                    bool ignore_case) {
  return modules_named(modules_wanted(process,
                                      [&](std::string_view path) {
                                        return match_module(path, name, kPathSeparators,
                                                            ignore_case) != ModuleMatch::kNone;
                                      }),
                       name, kPathSeparators, ignore_case);
}

std::vector<ModuleFile> ListModuleFiles(const ProcessHandle& process) {
  return modules_wanted(process, [](std::string_view /*path*/) { return true; });
}

bool IsBeyondReach(ProcessId pid) {
  BOOL self_emulated = FALSE;
  // Only a 32-bit program under WOW64 has processes wider than itself beside it.
  if (!::IsWow64Process(::GetCurrentProcess(), &self_emulated) || !self_emulated) return false;
  const UniqueHandle other(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  BOOL other_emulated = FALSE;
  if (!other || !::IsWow64Process(other.get(), &other_emulated)) return false;
  return other_emulated == FALSE;
}

std::size_t ReadUpTo(const ProcessHandle& process, Address address,
                     std::span<std::uint8_t> buffer) {
  return transfer_up_to(process, address, buffer, ::ReadProcessMemory);
}

namespace {

// Whether every byte of the range lies in committed, writable memory of the process
// that is no guard page; one VirtualQueryEx per region. The range must be reachable.
bool writable_range(HANDLE handle, Address address, std::size_t size) {
  constexpr DWORD kWritable =
      PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
  const Address end = address + size;
  // A region's pages share their state and protection: one query per region.
  for (Address at = address; at < end;) {
    MEMORY_BASIC_INFORMATION region{};
    if (::VirtualQueryEx(handle, remote_pointer(at), &region, sizeof(region)) == 0) return false;
    if (region.State != MEM_COMMIT || (region.Protect & kWritable) == 0 ||
        (region.Protect & PAGE_GUARD) != 0) {
      ::SetLastError(ERROR_NOACCESS);
      return false;
    }
    const Address region_end =
        reinterpret_cast<std::uintptr_t>(region.BaseAddress) + Address{region.RegionSize};
    if (region_end <= at) return false;
    at = region_end;
  }
  return true;
}

using NtWriteVirtualMemoryFn = LONG(NTAPI*)(HANDLE, PVOID, const void*, SIZE_T, SIZE_T*);

// ntdll's NtWriteVirtualMemory, which WriteProcessMemory calls after lifting a read-only
// protection; nullptr where ntdll lacks it.
NtWriteVirtualMemoryFn nt_write_virtual_memory() {
  static const auto write = reinterpret_cast<NtWriteVirtualMemoryFn>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtWriteVirtualMemory")));
  return write;
}

// WriteProcessMemory's shape over NtWriteVirtualMemory, for a range wholly in writable
// memory only: a status that is not a success is a failure.
BOOL WINAPI write_keeping_protection(HANDLE process, LPVOID address, LPCVOID buffer, SIZE_T size,
                                     SIZE_T* written) {
  const NtWriteVirtualMemoryFn write = nt_write_virtual_memory();
  if (write == nullptr) {
    ::SetLastError(ERROR_PROC_NOT_FOUND);
    return FALSE;
  }
  // Wine's NtWriteVirtualMemory writes through any protection, even into reserved
  // memory: ask first. With the process held still, nothing of it can change the answer.
  if (!writable_range(process, reinterpret_cast<std::uintptr_t>(address), size)) {
    ::SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  const LONG status = write(process, address, buffer, size, written);
  // Failures and warnings such as STATUS_PARTIAL_COPY (0x8000000D) are negative.
  if (status < 0) {
    ::SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  return TRUE;
}

}  // namespace

std::size_t WriteUpTo(const ProcessHandle& process, Address address,
                      std::span<const std::uint8_t> bytes) {
  return transfer_up_to(process, address, bytes, write_keeping_protection);
}

bool IsMemoryWritable(const ProcessHandle& process, Address address, std::size_t size) {
  const HANDLE handle = handle_for_range(process, address, size);
  return handle != nullptr && writable_range(handle, address, size);
}

bool KeysLetWrite(const ProcessHandle& /*process*/, Address /*address*/, std::size_t /*size*/,
                  std::uint32_t /*key_rights*/) {
  return true;
}

namespace {

// Set once the emulator goes on again; manual reset, made once and never closed, since a
// handler may still wait on it.
HANDLE writing_done() {
  static const HANDLE done = ::CreateEventW(nullptr, TRUE, TRUE, nullptr);
  return done;
}

volatile LONG g_interrupt_came = 0;

// Ctrl+C and Ctrl+Break are noted and taken; a closing console, a logoff or a shutdown
// end the program when this returns, so it returns only once the write is over.
BOOL WINAPI note_interrupt(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    ::InterlockedExchange(&g_interrupt_came, 1);
    return TRUE;
  }
  ::WaitForSingleObject(writing_done(), INFINITE);
  return FALSE;
}

}  // namespace

// Ctrl+C and closing the console end a Windows console program through handlers on
// another thread: an emulator left suspended by an ended Corvane would never go on.
InterruptsHeld::InterruptsHeld() {
  ::InterlockedExchange(&g_interrupt_came, 0);
  ::ResetEvent(writing_done());
  ::SetConsoleCtrlHandler(note_interrupt, TRUE);
}

bool InterruptsHeld::came() noexcept { return g_interrupt_came != 0; }

InterruptsHeld::~InterruptsHeld() {
  ::SetEvent(writing_done());
  ::SetConsoleCtrlHandler(note_interrupt, FALSE);
  // What the default handler, the only other one Corvane has, does with Ctrl+C.
  if (g_interrupt_came != 0) ::ExitProcess(STATUS_CONTROL_C_EXIT);
}

bool ListThreadIds(const ProcessHandle& process, std::vector<ThreadId>& ids) {
  ids.clear();
  const HANDLE handle = handle_of(process);
  if (handle == nullptr) return false;
  const DWORD pid = ::GetProcessId(handle);
  if (pid == 0) return false;
  // A snapshot of every thread of the system; the process's own are picked out.
  const UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  if (!snapshot) return false;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = ::Thread32First(snapshot.get(), &entry); more;
       more = ::Thread32Next(snapshot.get(), &entry)) {
    if (entry.th32OwnerProcessID == pid) ids.push_back(entry.th32ThreadID);
  }
  return ::GetLastError() == ERROR_NO_MORE_FILES;
}

struct HeldThread::Native {
  UniqueHandle thread;
};

HeldThread::HeldThread(const ProcessHandle& process, ThreadId thread) {
  if (handle_of(process) == nullptr) return;
  auto native = std::make_unique<Native>();
  native->thread.reset(
      ::OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_QUERY_LIMITED_INFORMATION,
                   FALSE, thread));
  if (!native->thread) {
    // The id names no thread any more.
    state_ = ::GetLastError() == ERROR_INVALID_PARAMETER ? State::kGone : State::kRefused;
    return;
  }
  if (::SuspendThread(native->thread.get()) == static_cast<DWORD>(-1)) {
    const DWORD error = ::GetLastError();
    DWORD code = 0;
    const bool ended =
        ::GetExitCodeThread(native->thread.get(), &code) != 0 && code != STILL_ACTIVE;
    ::SetLastError(error);
    state_ = ended ? State::kGone : State::kRefused;
    return;
  }
  native_.reset(native.release());  // suspended from here on: let go on destruction
  state_ = State::kStopping;
}

HeldThread::State HeldThread::check() {
  if (state_ != State::kStopping) return state_;
  // SuspendThread only asks; asking for the thread's registers waits until it has stopped.
  CONTEXT context{};
  context.ContextFlags = CONTEXT_CONTROL;
  ::GetThreadContext(native_->thread.get(), &context);
  state_ = State::kHeld;
  return state_;
}

// A process keeps the image it was created with for its whole life.
bool ImageReplaced(const ProcessHandle& /*process*/) { return false; }

bool RunsOpenedImage(const ProcessHandle& process) { return ProcessIsRunning(process); }

bool ReadFromOpenedImage(const ProcessHandle& process, std::span<const MemoryPart> parts) {
  for (const MemoryPart& part : parts) {
    if (ReadUpTo(process, part.address, part.bytes) != part.bytes.size()) return false;
  }
  return true;
}

void HeldThread::LetGo::operator()(Native* native) const noexcept {
  ::ResumeThread(native->thread.get());
  delete native;
}

struct WriterTurn::Native {
  UniqueHandle mutex;
};

// The session namespace ("Local" prefix), where every Corvane of the desktop meets. The
// creation time tells the process apart from a later one with the same id. A mutex whose
// owner ended without letting go is taken as free (WAIT_ABANDONED).
WriterTurn::WriterTurn(const ProcessHandle& process, std::uint32_t patience_ms) {
  const HANDLE handle = handle_of(process);
  if (handle == nullptr) return;
  FILETIME created{};
  FILETIME unused[3]{};
  if (!::GetProcessTimes(handle, &created, &unused[0], &unused[1], &unused[2])) return;
  const std::uint64_t start = (std::uint64_t{created.dwHighDateTime} << 32) | created.dwLowDateTime;
  const std::wstring name = L"Local\\Corvane-writer-" + std::to_wstring(::GetProcessId(handle)) +
                            L"-" + std::to_wstring(start);
  auto native = std::make_unique<Native>();
  native->mutex.reset(::CreateMutexW(nullptr, FALSE, name.c_str()));
  if (!native->mutex) return;
  const DWORD waited = ::WaitForSingleObject(native->mutex.get(), patience_ms);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    ::SetLastError(waited == WAIT_TIMEOUT ? ERROR_BUSY : ::GetLastError());
    return;
  }
  native_ = std::move(native);
}

WriterTurn::~WriterTurn() {
  if (native_) ::ReleaseMutex(native_->mutex.get());
}

bool ProcessIsRunning(const ProcessHandle& process) {
  const HANDLE handle = handle_of(process);
  // A process object is signalled once the process has exited; without SYNCHRONIZE the
  // wait fails, which counts as not running.
  return handle != nullptr && ::WaitForSingleObject(handle, 0) == WAIT_TIMEOUT;
}

std::optional<std::string> GuessProcessFileName(ProcessId pid, ErrorCode /*path_error*/) {
  // The limited right is granted for far more processes than the query right, also for
  // many of other users.
  const UniqueHandle handle(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!handle) return std::nullopt;
  // UTF-16 for the same reason as QueryProcessImagePath.
  const auto image_name = [&](wchar_t* buffer, std::size_t size) -> std::optional<std::size_t> {
    auto length = static_cast<DWORD>(size);
    if (::QueryFullProcessImageNameW(handle.get(), 0, buffer, &length)) return length;
    if (::GetLastError() == ERROR_INSUFFICIENT_BUFFER) return size;  // wants more room
    return std::nullopt;
  };
  // The longest path Windows has is 32767 characters.
  std::wstring path;
  if (!corvane::fill_growing(path, MAX_PATH, 32768, image_name)) return std::nullopt;
  const std::optional<std::string> decoded = corvane::strict_utf8_from_wide(path);
  if (!decoded) return std::nullopt;
  return std::string(corvane::file_name_part(*decoded, kPathSeparators));
}

std::string ProcessOwner(ProcessId pid) {
  const UniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process) return {};
  HANDLE raw_token = nullptr;
  if (!::OpenProcessToken(process.get(), TOKEN_QUERY, &raw_token)) return {};
  const UniqueHandle token(raw_token);
  const std::vector<std::uint8_t> user = token_information(token.get(), TokenUser);
  if (user.empty()) return {};
  PSID sid = reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid;
  std::wstring name(256, L'\0');
  std::wstring domain(256, L'\0');
  auto name_size = static_cast<DWORD>(name.size());
  auto domain_size = static_cast<DWORD>(domain.size());
  SID_NAME_USE use{};
  if (!::LookupAccountSidW(nullptr, sid, name.data(), &name_size, domain.data(), &domain_size,
                           &use)) {
    return {};
  }
  name.resize(name_size);
  domain.resize(domain_size);
  return corvane::utf8_from_wide(domain.empty() ? name : domain + L"\\" + name);
}

bool ForbidsReaders(ProcessId /*pid*/) { return false; }

std::optional<ProcessId> TracerOf(const ProcessHandle& /*process*/) { return std::nullopt; }

std::string DescribeError(ErrorCode code) {
  LPWSTR raw = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<LPWSTR>(&raw), 0, nullptr);
  const std::unique_ptr<WCHAR, decltype(&::LocalFree)> owned(raw, ::LocalFree);
  if (length == 0) return "error " + std::to_string(code);
  std::wstring_view text(raw, length);
  // Windows ends its messages with a full stop and a line break; the callers put the
  // text in parentheses.
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' ||
                           text.back() == L'.')) {
    text.remove_suffix(1);
  }
  return corvane::utf8_from_wide(text);
}

ProcessId CurrentProcessId() { return ::GetCurrentProcessId(); }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  // Widening would make every ill-formed sequence the same U+FFFD.
  if (!corvane::is_valid_utf8(a) || !corvane::is_valid_utf8(b)) return a == b;
  const std::wstring wide_a = corvane::widen(a);
  const std::wstring wide_b = corvane::widen(b);
  return ::CompareStringOrdinal(wide_a.data(), static_cast<int>(wide_a.size()), wide_b.data(),
                                static_cast<int>(wide_b.size()), TRUE) == CSTR_EQUAL;
}

namespace {

// Whether this process runs elevated; nullopt when it cannot be told.
std::optional<bool> running_elevated(HANDLE token) {
  const std::vector<std::uint8_t> elevation = token_information(token, TokenElevation);
  if (elevation.size() < sizeof(TOKEN_ELEVATION)) return std::nullopt;
  return reinterpret_cast<const TOKEN_ELEVATION*>(elevation.data())->TokenIsElevated != 0;
}

AccessFacts::Privilege debug_privilege(HANDLE token) {
  using Privilege = AccessFacts::Privilege;
  LUID debug{};
  const std::vector<std::uint8_t> buffer = token_information(token, TokenPrivileges);
  if (buffer.empty() || !::LookupPrivilegeValueW(nullptr, SE_DEBUG_NAME, &debug)) {
    return Privilege::kUnknown;
  }
  const auto* privileges = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer.data());
  for (DWORD i = 0; i < privileges->PrivilegeCount; ++i) {
    const LUID_AND_ATTRIBUTES& held = privileges->Privileges[i];
    if (held.Luid.LowPart == debug.LowPart && held.Luid.HighPart == debug.HighPart) {
      return (held.Attributes & SE_PRIVILEGE_ENABLED) != 0 ? Privilege::kEnabled
                                                           : Privilege::kHeldNotEnabled;
    }
  }
  return Privilege::kNotHeld;
}

}  // namespace

AccessFacts QueryAccessFacts() {
  AccessFacts facts;
  HANDLE raw_token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw_token)) return facts;
  const UniqueHandle token(raw_token);
  facts.elevated = running_elevated(token.get());
  facts.debug_privilege = debug_privilege(token.get());
  return facts;
}

}  // namespace vellox::os
