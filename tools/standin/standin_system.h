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

// This process's id.
long long process_id();

// Lets other processes of the same user read and write this one's memory where the
// system restricts that further (Linux: Yama's ptrace scope). Best effort.
void allow_readers();

// `size` readable and writable bytes followed by a page of kind `after`, where the system
// puts them (a 64-bit program's lie above 4 GiB). Released on destruction. get() is null
// when no such memory could be had, or this system has no such kind of page.
class EmulatedMemory {
 public:
  EmulatedMemory(std::size_t size, PageAfter after);
  ~EmulatedMemory();
  EmulatedMemory(const EmulatedMemory&) = delete;
  EmulatedMemory& operator=(const EmulatedMemory&) = delete;

  void* get() const { return address_; }

  // Removes the page after the memory from the address space; false when that fails,
  // and on Windows for any page but a kReadWrite one (the only kind there with a
  // reservation of its own to release).
  bool drop_page_after();

  // Makes the page that holds byte `offset` of the memory inaccessible to the program
  // itself (Linux: PROT_NONE; Windows: PAGE_NOACCESS); false when that fails.
  bool make_hole(std::size_t offset);

 private:
  void* address_ = nullptr;
  std::size_t size_ = 0;
  void* own_page_ = nullptr;  // Windows: the page after, when reserved on its own
};

// What the program was asked to do while it waited.
enum class Request {
  kNone,           // nothing: look at the tag table again
  kSwitchRom,      // load the other ROM (Linux: SIGUSR1; Windows: a line "rom" on stdin)
  kStop,           // end (Linux: SIGTERM, SIGINT or the parent gone; Windows: stdin closed)
  kDropPageAfter,  // remove the page after the memory (Linux: SIGUSR2; Windows: "drop")
};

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
