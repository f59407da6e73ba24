// Runs the stand-in emulator (quorrix-standin) as a child process for a test.
//
// The stand-in lays out its memory like the emulator Corvane drives and prints a
// corvane.ini that finds it. A Standin object starts it, waits for that text, and then
// answers where things lie and which names it has seen in its tag table. Example:
//
//   corvane::testing::Standin standin({.crc1 = 0x12345678});
//   TempDir dir;
//   dir.write_config(standin.ini_text());
//   ... let the code under test write "Ann" into tag entry 16 ...
//   EXPECT_TRUE(standin.wait_for_tag(16, "Ann", std::chrono::seconds(2)));
//
// Several tests may run at once, each with its own stand-in. A search by the default name
// then finds any of them; give `program_name` to run a private copy under a name of its
// own when a test must find exactly its stand-in.
#ifndef CORVANE_TESTS_SUPPORT_STANDIN_H_
#define CORVANE_TESTS_SUPPORT_STANDIN_H_

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace corvane::testing {

class ChildProcess;
class TempDir;

// What the stand-in's memory pointer holds.
enum class MemoryPointer {
  kMemory,     // the address of its emulated memory
  kZero,       // 0: the emulated memory is not set up
  kPageAfter,  // the page right after the emulated memory (see PageAfter)
};

// The page right after the emulated memory, which the emulator itself cannot write.
enum class PageAfter {
  kUnmapped,  // not mapped (Windows: free address space)
  kNoAccess,  // mapped, but neither readable nor writable
  kReadOnly,
  kReserved,   // Windows only: reserved, not committed
  kGuard,      // Windows only: a read-write guard page
  kReadWrite,  // readable and writable, until drop_page_after()
};

const char* to_string(PageAfter page);

struct StandinOptions {
  std::uint32_t crc1 = 0x0A1B2C3D;  // first ROM check word
  std::uint32_t crc2 = 0x00FF00FF;  // second ROM check word
  // Check words of the ROM that switch_rom() loads.
  std::uint32_t other_crc1 = 0x5E6F7A8B;
  std::uint32_t other_crc2 = 0x00FF00FF;
  // Offset of the tag table in the emulated memory. Entry 19 must start inside the
  // memory; its name field may cross the end, into the unmapped guard page.
  std::uint64_t tags = 0x1000;
  std::string rom_name = "Stand-in ROM";
  MemoryPointer memory_pointer = MemoryPointer::kMemory;
  PageAfter page_after = PageAfter::kUnmapped;
  std::uint8_t fill = 0;  // the byte the emulated memory starts filled with
  // Keep the memory pointer and the check words in the library the stand-in loads
  // (libquorrix-core.so, quorrix-core.dll) instead of its executable; its corvane.ini
  // then names that library as "module", and module_base() is the library's.
  bool data_in_library = false;
  // Executable file name to run the stand-in under. Empty: the built quorrix-standin in
  // place. Otherwise a copy with this name in a private temporary directory; on Windows
  // a name not ending in ".exe" gets that suffix ("emu" runs as "emu.exe"). This,
  // program_dir and program are UTF-8 text (on Linux, any bytes the file system takes).
  std::string program_name{};
  // With program_name: the folder that holds the copy, made with its parents; relative to
  // the private directory, or absolute. Empty: the private directory itself.
  std::string program_dir{};
  // Appended to the command line as they are: any option of quorrix-standin --help, such
  // as {"--layout", "realistic"}, {"--game", "2"} or {"--pointer-slot", "random"}. The
  // helper's own options are passed first (page_after and data_in_library only when not
  // the default), so these may override them.
  std::vector<std::string> extra_args{};
  // The stand-in program to run; empty: the quorrix-standin of this build.
  std::string program{};
  // A command that runs the program, put before it on the command line (the Wine loader
  // for a Windows stand-in on Linux); empty: the program runs itself. The process started
  // must become the stand-in, so that pid() is its id. Through a launcher the stand-in's
  // own report of its id is not compared with pid() (Wine reports its Windows id), and
  // switch_rom() is not available.
  std::vector<std::string> launcher{};
  std::vector<std::string> env{};  // "NAME=value" for the stand-in's environment
  // How long it may take to print its configuration (Wine may have to start its server).
  std::chrono::milliseconds start_timeout = std::chrono::seconds(5);
};

// A running stand-in. Construction starts it and returns once it has printed its
// configuration; it throws std::runtime_error when that fails or takes longer than
// `start_timeout`.
// Destruction kills it and reaps it. Not copyable, not movable.
class Standin {
 public:
  // Size of the emulated memory unless --memory-size is in extra_args; in the plain
  // layout an unmapped guard page follows it.
  static constexpr std::uint64_t kMemorySize = 64 * 1024;

  // The kinds of page after the emulated memory that this system's stand-in can make and
  // that the emulator itself cannot write.
  static std::vector<PageAfter> page_kinds();

  explicit Standin(StandinOptions options = {});
  ~Standin();
  Standin(const Standin&) = delete;
  Standin& operator=(const Standin&) = delete;

  int pid() const { return pid_; }
  // Load address of its executable (Linux: its lowest mapping), or of its library with
  // data_in_library: the module base the offsets count from.
  std::uint64_t module_base() const { return module_base_; }
  // Address of its emulated memory (64 KiB, where the system put it, filled with `fill`
  // at start), whatever its memory pointer holds. A page of kind `page_after` follows it.
  std::uint64_t memory_base() const { return memory_base_; }
  // Bytes of its memory pointer: its own pointer size, 4 or 8.
  std::size_t pointer_size() const { return pointer_size_; }
  // Offsets from the module base of the memory pointer and the two check words.
  std::uint64_t base_offset() const { return base_offset_; }
  std::uint64_t crc1_offset() const { return crc1_offset_; }
  std::uint64_t crc2_offset() const { return crc2_offset_; }
  // Offset of the tag table in the emulated memory, as configured.
  std::uint64_t tags_offset() const { return options_.tags; }
  // The corvane.ini it printed, exactly, up to (not including) its "# ready" line:
  // a "[process]" section with name, base, crc1 and crc2, and one ROM section.
  const std::string& ini_text() const { return ini_text_; }
  // The ROM identifier of the game it started with, from its corvane.ini, e.g.
  // "0A1B2C3D-00FF00FF".
  std::string rom_id() const;

  // Loads the other ROM (Linux: SIGUSR1; Windows: a "rom" line on its stdin): swaps its
  // check words with other_crc1/other_crc2 and returns
  // once it has reported that, with the new ROM identifier. Throws std::runtime_error
  // when it does not report within 5 seconds.
  std::string switch_rom();

  // Up to `size` bytes of its memory from `address` on, read in one go (Linux:
  // /proc/<pid>/mem; Windows: ReadProcessMemory), independently of the code under test;
  // shorter where the range runs into unmapped memory.
  std::vector<std::uint8_t> read_memory(std::uint64_t address, std::size_t size) const;
  // Writes `bytes` into its memory at `address` in one go, the way a debugger would and
  // independently of the code under test; false when not all of them could be written.
  bool write_memory(std::uint64_t address, const std::vector<std::uint8_t>& bytes) const;
  // The data the module base offsets point into: memory pointer and both check words.
  std::vector<std::uint8_t> read_data_block() const {
    return read_memory(module_base_ + base_offset_, pointer_size_ + 8);
  }

  // Waits until the stand-in's latest report for tag entry `index` (16 to 19) shows
  // `name`, written as the stand-in prints it: non-printable bytes as \xNN, a quotation
  // mark as \" and a backslash as \\. An entry never reported reads as "". False on
  // timeout or when the stand-in has ended.
  bool wait_for_tag(int index, const std::string& name, std::chrono::milliseconds timeout);

  // Removes the page after its memory (page_after kReadWrite), as an emulator may while
  // a name is written, and returns once it has reported that; false when it could not.
  // Not available through a launcher.
  bool drop_page_after();

  // The longest time, in microseconds, that any of its extra threads (--threads, in
  // extra_args) stood still beyond its wait since the last call; -1 when it did not report
  // within 5 seconds. Not available through a launcher.
  long long longest_pause_us();
  // Has it execute its own program again, keeping its id (Linux only): returns once the
  // new image has printed its configuration, with module_base() and memory_base() its
  // new ones; false when it cannot be asked or did not get ready within 5 seconds.
  bool execute_again();
  // Kills it (SIGKILL, TerminateProcess) and keeps its id reserved: on Linux it stays a
  // zombie until stop() or destruction.
  void kill_only();
  // Kills it (if still running) and reaps it. Afterwards its id names no process.
  void stop();
  // True while it has not ended (a zombie has ended).
  bool running() const;

 private:
  // Reads what the stand-in printed until `done` or `deadline`; false on timeout or end.
  template <typename Done>
  bool read_until(Done done, std::chrono::steady_clock::time_point deadline);
  void take_line(const std::string& line);

  StandinOptions options_;
  std::unique_ptr<TempDir> program_dir_;  // holds the renamed copy, if any
  std::unique_ptr<ChildProcess> child_;   // empty once stopped
  int pid_ = -1;
  std::string ini_text_;
  bool ready_ = false;
  std::uint64_t module_base_ = 0;
  std::uint64_t memory_base_ = 0;
  std::size_t pointer_size_ = 4;
  std::uint64_t base_offset_ = 0;
  std::uint64_t crc1_offset_ = 0;
  std::uint64_t crc2_offset_ = 0;
  std::map<int, std::string> tags_;  // latest reported name per entry
  std::string loaded_rom_;           // latest "# rom" report
  std::string dropped_;              // latest "# dropped" report
  long long pause_us_ = -1;          // latest "# pause" report
};

}  // namespace corvane::testing

#endif  // CORVANE_TESTS_SUPPORT_STANDIN_H_
