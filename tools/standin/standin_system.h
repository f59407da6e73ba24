// What the stand-in does differently on each system: where its module lies, its library,
// its emulated memory, how it is told to switch ROMs or to end. One file per system.
#ifndef CORVANE_TOOLS_STANDIN_STANDIN_SYSTEM_H_
#define CORVANE_TOOLS_STANDIN_STANDIN_SYSTEM_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "standin_core.h"
#include "standin_data.h"

namespace quorrix_standin {

// Load address of this program's executable: Linux its lowest mapping, Windows its
// module handle. 0 when it cannot be found.
std::uintptr_t module_base();

// The file name of this program's executable, e.g. "quorrix-standin.exe"; empty when
// it cannot be found.
std::string executable_name();

// Loads the stand-in's library from the folder of this executable. Returns the data it
// holds and sets `base` to its load address (Linux: its lowest mapping; Windows: its
// module handle) and `file_name` to its file name; null when it cannot be loaded.
EmulatorData* load_library_data(std::uintptr_t& base, std::string& file_name);

// Loads the realistic layout's library from the folder of this executable (Linux:
// libquorrix-machine.so.1, the link named after its soname, so that its mappings show the
// versioned file; Windows: quorrix-machine.dll). Returns its data and sets `base` and
// `file_name` as load_library_data does; null when it cannot be loaded.
MachineData* load_machine_data(std::uintptr_t& base, std::string& file_name);

// Loads the decoy library from the folder of this executable; returns its read-only page
// of kDecoyPageSize bytes, null when it cannot be loaded.
void* load_decoy_page();

// Makes the kPageSize bytes at `page` writable (or read-only again); false when refused.
bool set_page_writable(void* page, bool writable);

// Copies its library into `folder` (relative to the folder of this executable, made when
// missing) and loads that copy; false when it cannot, and always on Windows.
bool load_library_copy(const std::string& folder);

// This process's id.
long long process_id();

// Lets other processes of the same user read and write this one's memory where the
// system restricts that further (Linux: Yama's ptrace scope). Best effort.
void allow_readers();

// Forbids every other process to read or write this one's memory, as far as the system
// lets a program: Linux, non-dumpable (only root or cap_sys_ptrace may then); Windows,
// nothing, as a process cannot refuse its own user there.
void forbid_readers();

// Takes on user `uid` for good (Linux, from root); false when that is refused, and always
// on Windows.
bool become_user(std::uint32_t uid);

// `size` readable and writable bytes, where the system puts them (a 64-bit program's lie
// above 4 GiB). In Layout::kPlain a page of kind `after` follows them; in
// Layout::kRealistic they lie kRealisticOffset bytes into a read-write mapping of
// kRealisticExtra bytes more, and `after` is not used. Released on destruction. get() is
// null when no such memory could be had, or this system has no such kind of page.
class EmulatedMemory {
 public:
  static constexpr std::size_t kRealisticOffset = std::size_t{256} * 1024;
  static constexpr std::size_t kRealisticExtra = std::size_t{1024} * 1024;

  EmulatedMemory(std::size_t size, PageAfter after, Layout layout);
  ~EmulatedMemory();
  EmulatedMemory(const EmulatedMemory&) = delete;
  EmulatedMemory& operator=(const EmulatedMemory&) = delete;

  void* get() const { return address_; }

  // Removes the page after the memory from the address space; false when that fails, in
  // the realistic layout, and on Windows for any page but a kReadWrite one (the only kind there
  // with a reservation of its own to release).
  bool drop_page_after();

  // Makes the page that holds byte `offset` of the memory inaccessible to the program
  // itself (Linux: PROT_NONE; Windows: PAGE_NOACCESS); false when that fails.
  bool make_hole(std::size_t offset);

 private:
  void* address_ = nullptr;
  std::size_t size_ = 0;      // of the emulated memory
  void* mapping_ = nullptr;   // what was mapped: the memory, and the page after it or more
  std::size_t mapped_ = 0;    // bytes of that mapping still mapped
  void* own_page_ = nullptr;  // Windows: the page after, when reserved on its own
};

// What the program was asked to do while it waited.
enum class Request {
  kNone,           // nothing: look at the tag table again
  kSwitchRom,      // load the other ROM (Linux: SIGUSR1; Windows: a line "rom" on stdin)
  kStop,           // end (Linux: SIGTERM, SIGINT or the parent gone; Windows: stdin closed)
  kDropPageAfter,  // remove the page after the memory (Linux: SIGUSR2; Windows: "drop")
  kReportPause,    // say how long the extra threads stood still (Linux: SIGWINCH; Windows:
                   // "pause")
  kExecuteAgain,   // execute this program again (Linux: SIGHUP)
};

// Starts a thread that keeps starting a child with vfork, which sleeps `sleep_ms` and
// ends. False where the system has no vfork.
bool start_vfork_loop(std::uint32_t sleep_ms);

// Executes this program again with `argv`, keeping the process id; with `share_memory`,
// first starts a process that shares the memory of the image being left and lives on
// for a minute. Returns only when that fails, or where the system cannot do it.
void execute_again(char** argv, bool share_memory);

// Receives the requests. Construct it before the program tells anyone it is ready, so
// that no request sent after that is lost.
class Requests {
 public:
  Requests();
  ~Requests();
  Requests(const Requests&) = delete;
  Requests& operator=(const Requests&) = delete;

  // Waits up to `timeout` for a request; kNone when none came.
  Request wait(std::chrono::milliseconds timeout);

 private:
  struct State;  // per system
  std::unique_ptr<State> state_;
};

}  // namespace quorrix_standin

#endif  // CORVANE_TOOLS_STANDIN_STANDIN_SYSTEM_H_
