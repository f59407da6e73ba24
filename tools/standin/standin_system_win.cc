#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "standin_system.h"

namespace quorrix_standin {

namespace {

constexpr std::size_t kGuardSize = 4096;
// Reservations start on 64 KiB boundaries.
constexpr std::uintptr_t kGranularity = 0x10000;
constexpr std::uint64_t kFourGiB = std::uint64_t{1} << 32;

// Reserves `total` bytes at `wanted` (anywhere when null); null when that fails or the
// reservation does not end below 4 GiB.
[[maybe_unused]] void* reserve_low(void* wanted, std::size_t total) {
  void* at = ::VirtualAlloc(wanted, total, MEM_RESERVE, PAGE_NOACCESS);
  if (at == nullptr) return nullptr;
  if (reinterpret_cast<std::uintptr_t>(at) + std::uint64_t{total} > kFourGiB) {
    ::VirtualFree(at, 0, MEM_RELEASE);
    return nullptr;
  }
  return at;
}

// Reserves `total` bytes for the memory and the page after it; null when that fails.
void* reserve(std::size_t total) {
#if defined(_WIN64)
  // Above 4 GiB, where a 64-bit emulator's heap lies: a pointer cut to 4 bytes cannot
  // reach it. At fixed addresses from 8 GiB up rather than top-down: Wine keeps the top of
  // the address space reserved for itself, and other processes write even its free pages
  // there, so no page after the memory would keep them out.
  constexpr std::uint64_t kFrom = std::uint64_t{8} << 30;
  for (std::uint64_t wanted = kFrom; wanted < kFrom + (std::uint64_t{1} << 32);
       wanted += kGranularity) {
    // The address asked for, not yet memory.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    void* at = ::VirtualAlloc(reinterpret_cast<void*>(static_cast<std::uintptr_t>(wanted)), total,
                              MEM_RESERVE, PAGE_NOACCESS);
    if (at != nullptr) return at;
  }
  return nullptr;
#else
  // Fixed addresses from just below 4 GiB downwards: any free range serves on Windows,
  // but Wine reserves the low addresses for itself and lets other processes read and
  // write even the free pages there, so no page after the memory would keep them out. A
  // program without room above 2 GiB fails quickly there and goes on lower down.
  void* at = nullptr;
  for (std::uint64_t wanted = (kFourGiB - total) / kGranularity * kGranularity;
       at == nullptr && wanted >= kGranularity; wanted -= kGranularity) {
    at = reserve_low(reinterpret_cast<void*>(static_cast<std::uintptr_t>(wanted)), total);
  }
  return at != nullptr ? at : reserve_low(nullptr, total);
#endif
}

// Makes the free page at `page` free on the Unix side too where the program runs under
// 32-bit Wine. There Wine keeps all of a process's free address space reserved for itself
// as Unix mappings without access, and other processes read and write such mappings as
// if they were memory; only a page that is not mapped at all refuses them, as a free page
// does on Windows. Elsewhere (Windows, 64-bit Wine) a free page refuses already.
void unmap_under_wine(void* page) {
#if defined(__i386__)
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr || ::GetProcAddress(ntdll, "wine_get_version") == nullptr) return;
  // Linux's munmap (i386 system call 91), called directly: Wine offers no way to it.
  long result = 0;
  asm volatile("int $0x80" : "=a"(result) : "a"(91), "b"(page), "c"(kGuardSize) : "memory");
  (void)result;
#else
  (void)page;
#endif
}

}  // namespace

std::uintptr_t module_base() {
  return reinterpret_cast<std::uintptr_t>(::GetModuleHandleW(nullptr));
}

namespace {

// The whole path of this program's executable; empty when it cannot be had.
std::filesystem::path executable_path() {
  // Its own loop, not Corvane's: the stand-in links nothing of the code it serves to check.
  std::vector<wchar_t> path(MAX_PATH);
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) return std::wstring(path.data(), length);
    path.resize(path.size() * 2);
  }
}

}  // namespace

namespace {

// Loads `file_name` from the folder of this executable and looks up `function` in it, a
// function without arguments that returns a pointer; returns what it returns and sets
// `base` to the library's module handle. Null when any of that fails.
void* call_library(const wchar_t* file_name, const char* function, std::uintptr_t& base) {
  const std::filesystem::path folder = executable_path().parent_path();
  if (folder.empty()) return nullptr;
  // Never freed: the data lives as long as the program.
  const HMODULE library = ::LoadLibraryW((folder / file_name).c_str());
  if (library == nullptr) return nullptr;
  const auto call =
      reinterpret_cast<void* (*)()>(reinterpret_cast<void*>(::GetProcAddress(library, function)));
  if (call == nullptr) return nullptr;
  base = reinterpret_cast<std::uintptr_t>(library);
  return call();
}

}  // namespace

EmulatorData* load_library_data(std::uintptr_t& base, std::string& file_name) {
  file_name = "quorrix-core.dll";
  return static_cast<EmulatorData*>(call_library(L"quorrix-core.dll", kLibraryDataFunction, base));
}

MachineData* load_machine_data(std::uintptr_t& base, std::string& file_name) {
  file_name = "quorrix-machine.dll";
  return static_cast<MachineData*>(
      call_library(L"quorrix-machine.dll", kMachineDataFunction, base));
}

void* load_decoy_page() {
  std::uintptr_t base = 0;
  return call_library(L"quorrix-decoy.dll", kDecoyPageFunction, base);
}

bool set_page_writable(void* page, bool writable) {
  DWORD before = 0;
  // An image's page becomes copy-on-write: the file stays as it was.
  return ::VirtualProtect(page, kPageSize, writable ? PAGE_WRITECOPY : PAGE_READONLY, &before) != 0;
}

std::string executable_name() {
  const std::wstring name = executable_path().filename().wstring();
  if (name.empty()) return {};
  // In the ANSI code page, which is how Corvane reads its configuration on Windows.
  const int size = ::WideCharToMultiByte(CP_ACP, 0, name.data(), static_cast<int>(name.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, name.data(), static_cast<int>(name.size()), text.data(), size,
                        nullptr, nullptr);
  return text;
}

long long process_id() { return ::GetCurrentProcessId(); }

void allow_readers() {
  // Windows lets processes of the same user open each other for memory access.
}

void forbid_readers() {}

bool load_library_copy(const std::string& /*folder*/) { return false; }

bool become_user(std::uint32_t /*uid*/) { return false; }

EmulatedMemory::EmulatedMemory(std::size_t size, PageAfter after, Layout layout) : size_(size) {
  if (layout == Layout::kRealistic) {
    // Inside a larger allocation, as an emulator allocates its machine's memory with more
    // around it: the pointer to the memory points into a region, not at its start.
    void* const at = reserve(size + kRealisticExtra);
    if (at == nullptr) return;
    if (::VirtualAlloc(at, size + kRealisticExtra, MEM_COMMIT, PAGE_READWRITE) == nullptr) {
      ::VirtualFree(at, 0, MEM_RELEASE);
      return;
    }
    mapping_ = at;
    address_ = static_cast<char*>(at) + kRealisticOffset;
    return;
  }
  const std::size_t total = size + kGuardSize;
  void* const at = reserve(total);
  if (at == nullptr) return;
  if (after == PageAfter::kUnmapped || after == PageAfter::kReadWrite) {
    // Only `size` bytes of the free range are taken again, so the page after them is
    // free address space: the one kind of page that Wine, too, keeps other processes
    // from writing. A read-write page gets a reservation of its own there (the 64 KiB
    // memory ends on a reservation boundary), so that dropping it can release it to free
    // address space again; decommitted it would only be reserved, which Wine writes.
    // Nothing else runs in this program meanwhile, so the range is still free.
    ::VirtualFree(at, 0, MEM_RELEASE);
    address_ = ::VirtualAlloc(at, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    mapping_ = address_;
    if (address_ == nullptr) return;
    if (after == PageAfter::kUnmapped) {
      unmap_under_wine(static_cast<char*>(at) + size);
      return;
    }
    own_page_ = ::VirtualAlloc(static_cast<char*>(at) + size, kGuardSize, MEM_RESERVE | MEM_COMMIT,
                               PAGE_READWRITE);
    if (own_page_ == nullptr) {
      ::VirtualFree(address_, 0, MEM_RELEASE);
      address_ = nullptr;
      mapping_ = nullptr;
    }
    return;
  }
  // The other kinds keep the page in the memory's own reservation: reserved only, or
  // committed with a protection the program itself cannot write through. Wine lets other
  // processes write every one of them, and Windows a read-only one.
  const DWORD protection = after == PageAfter::kNoAccess   ? PAGE_NOACCESS
                           : after == PageAfter::kReadOnly ? PAGE_READONLY
                           : after == PageAfter::kGuard    ? PAGE_READWRITE | PAGE_GUARD
                                                           : 0;  // kReserved: not committed
  void* const page = static_cast<char*>(at) + size;
  if (::VirtualAlloc(at, size, MEM_COMMIT, PAGE_READWRITE) == nullptr ||
      (protection != 0 && ::VirtualAlloc(page, kGuardSize, MEM_COMMIT, protection) == nullptr)) {
    ::VirtualFree(at, 0, MEM_RELEASE);
    return;
  }
  address_ = at;
  mapping_ = at;
}

EmulatedMemory::~EmulatedMemory() {
  if (own_page_ != nullptr) ::VirtualFree(own_page_, 0, MEM_RELEASE);
  if (mapping_ != nullptr) ::VirtualFree(mapping_, 0, MEM_RELEASE);
}

struct Requests::State {
  HANDLE input = nullptr;  // stdin when it is a pipe; not owned
  std::string pending;     // input not yet taken as whole lines
};

Requests::Requests() : state_(std::make_unique<State>()) {
  // Requests come as lines on a piped stdin, which is what a parent program can send;
  // started from a console it only ends with Ctrl-C or when it is terminated.
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  if (input != nullptr && input != INVALID_HANDLE_VALUE && ::GetFileType(input) == FILE_TYPE_PIPE) {
    state_->input = input;
  }
}

Requests::~Requests() = default;

Request Requests::wait(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const std::size_t end = state_->pending.find('\n');
    if (end != std::string::npos) {
      std::string line = state_->pending.substr(0, end);
      state_->pending.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line == "rom") return Request::kSwitchRom;
      if (line == "drop") return Request::kDropPageAfter;
      if (line == "pause") return Request::kReportPause;
      continue;  // other lines are ignored
    }
    if (state_->input != nullptr) {
      DWORD available = 0;
      if (!::PeekNamedPipe(state_->input, nullptr, 0, nullptr, &available, nullptr)) {
        // A closed pipe means the parent is done with it (or gone): end. Any other
        // failure (Wine's view of a Unix pipe, say) leaves only termination.
        const DWORD error = ::GetLastError();
        if (error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED) {
          return Request::kStop;
        }
        state_->input = nullptr;
        continue;
      }
      if (available > 0) {
        char chunk[256];
        DWORD got = 0;
        if (!::ReadFile(state_->input, chunk, std::min<DWORD>(available, sizeof(chunk)), &got,
                        nullptr) ||
            got == 0) {
          return Request::kStop;
        }
        state_->pending.append(chunk, got);
        continue;
      }
    }
    if (std::chrono::steady_clock::now() >= deadline) return Request::kNone;
    ::Sleep(5);
  }
}

bool EmulatedMemory::make_hole(std::size_t offset) {
  if (address_ == nullptr || offset >= size_) return false;
  DWORD before = 0;
  return ::VirtualProtect(static_cast<char*>(address_) + offset - offset % kGuardSize, kGuardSize,
                          PAGE_NOACCESS, &before) != 0;
}

bool EmulatedMemory::drop_page_after() {
  if (own_page_ == nullptr || ::VirtualFree(own_page_, 0, MEM_RELEASE) == 0) return false;
  unmap_under_wine(own_page_);
  own_page_ = nullptr;
  return true;
}

// A Windows thread cannot be made to wait in the system on request, and a process there
// never executes another program in its own place.
bool start_vfork_loop(std::uint32_t /*sleep_ms*/) { return false; }

void execute_again(char** /*argv*/, bool /*share_memory*/) {}

}  // namespace quorrix_standin
