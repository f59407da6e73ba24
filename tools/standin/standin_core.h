// The stand-in emulator's behaviour on every system: its options, the data it lays out
// for Corvane, what it prints and the loop that reports tag changes.
//
// It lays out its memory the way Corvane expects of the emulator: a structure in its data
// segment holds a pointer to the emulated memory, as wide as its own pointers (4 or 8
// bytes), and the two ROM check words, at fixed offsets from its module base. The emulated
// memory lies wherever the system puts it, above 4 GiB too. On start it prints a corvane.ini that
// finds it, then a line
//   # ready pid=<id> module=0x<module base> memory=0x<emulated memory> pointer=<bytes>
// and afterwards it reports every change of the name in tag entries 16 to 19 as a line
//   tag <index>: "<name>"
// and every ROM switch as "# rom <ROM identifier>".
//
// The emulated memory (64 KiB) is followed by a page the emulator itself cannot write
// (by default one that is not mapped at all), so a tag table placed near its end runs
// into memory that a name must never reach.
//
// Options, for staging what a real emulator may do:
//   --crc1 HEX, --crc2 HEX     the ROM check words (default 0A1B2C3D, 00FF00FF)
//   --other-crc1 HEX, --other-crc2 HEX
//                              the check words of another ROM (default 5E6F7A8B, 00FF00FF),
//                              which it swaps in when asked to switch ROMs
//   --tags OFFSET              the tag table's offset in the emulated memory; entry 19's
//                              name field may cross the end of the memory
//   --rom-name TEXT            the ROM section's display name
//   --memory-pointer KIND      what the memory pointer holds: "memory" (default), "zero"
//                              (emulated memory not set up) or "after" (the page after it)
//   --page-after KIND          what that page is: "unmapped" (default; on Windows free
//                              address space), "noaccess", "readonly", "readwrite", and on
//                              Windows also "reserved" (uncommitted) and "guard"
//
// Asked to (Linux: SIGUSR2; Windows: a line "drop" on stdin), it removes the page after
// its memory, as an emulator may while a name is being written, and reports
// "# dropped yes" (or "# dropped no" when it could not).
//   --fill HEX                 fill the emulated memory with this byte instead of zeros
//   --name TEXT                the name in the next player's tag entry at start (16 for
//                              the first --name, up to 19), stored as a game stores it
//   --hole OFFSET              makes the page of the emulated memory that holds OFFSET
//                              unreadable after the names are in place, so that the
//                              memory is two mappings with one that cannot be read between
//   --data-in PLACE            where that structure lies: "executable" (default) or
//                              "library", a library it loads from its own folder
//                              (libquorrix-core.so, quorrix-core.dll); the corvane.ini it
//                              prints then names it as "module" and counts from its base
//   --threads N                N more threads that wait in a loop (Linux and Windows); asked
//                              to (Linux: SIGWINCH; Windows: a line "pause"), it reports the
//                              longest time any of them stood still beyond its wait as
//                              "# pause <microseconds>", and starts afresh
//   --thread-chains N          N chains of threads, each starting its successor and ending
//   --vfork-sleep MS           Linux: a thread that keeps starting a child with vfork, which
//                              sleeps MS milliseconds and ends, so that the thread waits in
//                              the system that long each time
//   --on-exec alone|shared     Linux: asked to (SIGHUP), it executes its own program again
//                              with the same command line, keeping its id ("# exec" first);
//                              with "shared" it first starts a process that shares its old
//                              memory and lives on for a minute, as a debugger's helper may
//   --readers WHO              who may read its memory: "same-user" (default: any process
//                              of its user, also where Yama restricts that) or "none"
//                              (Linux: it makes itself non-dumpable, as some emulators do)
//   --library-copy FOLDER      Linux: also loads a copy of its library from FOLDER (made
//                              there, beside its executable), as an emulator with two
//                              cores of the same file name does; the data stays in the
//                              library of its own folder
//   --user UID                 Linux, when started as root: runs as that user from before
//                              it sets up its memory
//   --main-thread exits|stays  with "exits", its first thread starts another that runs the
//                              stand-in and ends itself (pthread_exit), as some programs do
//   --write-guard KIND         keeps its own threads from writing the emulated memory while
//                              the mapping stays "rw": "pkey" (Linux: a protection key that
//                              denies writes) or "uffd-wp" (Linux: userfaultfd write
//                              protection that nobody answers); "none" by default
//   --mappings N               Linux: N more one-page mappings, below its emulated memory
#ifndef CORVANE_TOOLS_STANDIN_STANDIN_CORE_H_
#define CORVANE_TOOLS_STANDIN_STANDIN_CORE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "standin_traps.h"

namespace quorrix_standin {

constexpr std::size_t kMemorySize = std::size_t{64} * 1024;
constexpr std::size_t kEntrySize = 60;
constexpr std::size_t kNameSize = 20;
constexpr int kFirstTag = 16;
constexpr int kLastTag = 19;

enum class MemoryPointer { kMemory, kZero, kPageAfter };

// The page right after the emulated memory.
enum class PageAfter { kUnmapped, kNoAccess, kReadOnly, kReserved, kGuard, kReadWrite };

struct Options {
  std::uint32_t crc1 = 0x0A1B2C3D;
  std::uint32_t crc2 = 0x00FF00FF;
  std::uint32_t other_crc1 = 0x5E6F7A8B;
  std::uint32_t other_crc2 = 0x00FF00FF;
  std::uint64_t tags = 0x1000;
  std::string rom_name = "Stand-in ROM";
  MemoryPointer memory_pointer = MemoryPointer::kMemory;
  PageAfter page_after = PageAfter::kUnmapped;
  std::uint8_t fill = 0;
  bool data_in_library = false;
  int threads = 0;
  int thread_chains = 0;
  std::uint32_t vfork_sleep_ms = 0;
  bool share_memory_on_exec = false;
  // The whole command line, for executing the program again with it.
  char** argv = nullptr;
  bool forbid_readers = false;
  std::optional<std::uint32_t> user;
  std::string library_copy;
  std::vector<std::string> names;     // players 1, 2, ... at start
  std::optional<std::uint64_t> hole;  // offset in the page made unreadable
  bool main_thread_exits = false;
  WriteGuard write_guard = WriteGuard::kNone;
  std::size_t mappings = 0;
};

// The options of the command line `argv[1]` to `argv[argc - 1]`. On a bad command line
// returns nullopt and sets `error` to what is wrong.
std::optional<Options> parse_options(int argc, char** argv, std::string& error);

// The usage line, printed for --help and after a bad command line.
const char* usage();

// The name field of a tag entry (20 bytes, groups of four reversed) as the report line
// shows it: in order, trailing zeros dropped, a quotation mark and a backslash with a
// backslash before them, any other byte outside 0x20 to 0x7E as \xNN.
std::string decode_name(const volatile std::uint8_t* field);

// Runs the stand-in until it is asked to end; returns the exit status (1 when its memory
// cannot be set up, after a message on stderr).
int run(const Options& options);

}  // namespace quorrix_standin

#endif  // CORVANE_TOOLS_STANDIN_STANDIN_CORE_H_
