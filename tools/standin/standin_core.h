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
// The emulated memory (64 KiB unless --memory-size says otherwise) is followed by a page
// the emulator itself cannot write (by default one that is not mapped at all), so a tag
// table placed near its end runs into memory that a name must never reach. With --layout
// realistic it lies instead inside a larger anonymous mapping, its data in a versioned
// library among words that look alike, and a decoy library holds a read-only copy of the
// names; --game and a switch of games change what depends on the game.
//
// Its options, and how the running stand-in is asked to switch games, drop the page after
// its memory, report its threads' pauses or execute itself again: help_text(), which
// --help prints. Among them, for the write's guards: --main-thread exits (its first thread
// ends, as some programs' do), --write-guard pkey|uffd-wp (its memory guarded from its own
// threads while the mapping stays "rw") and --mappings N (N more one-page mappings).
#ifndef CORVANE_TOOLS_STANDIN_STANDIN_CORE_H_
#define CORVANE_TOOLS_STANDIN_STANDIN_CORE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "standin_traps.h"

namespace quorrix_standin {

constexpr std::size_t kMemorySize = std::size_t{64} * 1024;  // unless --memory-size
constexpr std::size_t kMaxMemorySize = std::size_t{1} << 30;
constexpr std::size_t kPageSize = 4096;
constexpr std::size_t kEntrySize = 60;
constexpr std::size_t kNameSize = 20;
constexpr int kFirstTag = 16;
constexpr int kLastTag = 19;

enum class MemoryPointer { kMemory, kZero, kPageAfter };

// The page right after the emulated memory.
enum class PageAfter { kUnmapped, kNoAccess, kReadOnly, kReserved, kGuard, kReadWrite };

// How its memory and data lie: kPlain, as Corvane's tests have always seen them;
// kRealistic, as a real emulator's (see the top of this file).
enum class Layout { kPlain, kRealistic };

struct Options {
  std::uint32_t crc1 = 0x0A1B2C3D;
  std::uint32_t crc2 = 0x00FF00FF;
  std::uint32_t other_crc1 = 0x5E6F7A8B;
  std::uint32_t other_crc2 = 0x00FF00FF;
  std::uint64_t tags = 0x1000;
  std::string rom_name = "Stand-in ROM";
  MemoryPointer memory_pointer = MemoryPointer::kMemory;
  PageAfter page_after = PageAfter::kUnmapped;
  bool page_after_given = false;
  std::uint8_t fill = 0;
  bool data_in_library = false;
  bool data_in_given = false;
  Layout layout = Layout::kPlain;
  int game = 1;                            // 1: crc1 and crc2; 2: other_crc1 and other_crc2
  std::optional<std::uint64_t> tags_copy;  // offset of a second table of the names
  bool random_pointer_slot = false;
  std::size_t memory_size = kMemorySize;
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

// The usage line, printed after a bad command line.
const char* usage();

// The usage line and a line or two on each option and on the requests the running
// stand-in answers, for --help.
std::string help_text();

// The name field of a tag entry (20 bytes, groups of four reversed) as the report line
// shows it: in order, trailing zeros dropped, a quotation mark and a backslash with a
// backslash before them, any other byte outside 0x20 to 0x7E as \xNN.
std::string decode_name(const volatile std::uint8_t* field);

// Puts `names` into tag entries 16, 17, ... of the table at `tags` in the `size` bytes at
// `memory`: each name's bytes, cut to the field, zero-filled, each group of four reversed,
// as a game stores them. Entries that would leave those bytes are skipped.
void store_names(std::uint8_t* memory, std::size_t size, std::uint64_t tags,
                 const std::vector<std::string>& names);

// Runs the stand-in until it is asked to end; returns the exit status (1 when its memory
// cannot be set up, after a message on stderr).
int run(const Options& options);

}  // namespace quorrix_standin

#endif  // CORVANE_TOOLS_STANDIN_STANDIN_CORE_H_
