// Debian's Mupen64Plus, run headless as a child process of a test (Linux only): no
// display, dummy video, audio and input plugins, and its configuration, data, saves and
// home inside a test's folder, never the user's. Example:
//
//   if (std::string why = mupen64plus_missing(); !why.empty()) GTEST_SKIP() << why;
//   TempDir dir;
//   write_n64_rom(dir.path() / "a.z64", {.crc1 = 0x1234ABCD});
//   Mupen64Plus emulator(dir.path() / "mupen", private_name());
//   emulator.start(dir.path() / "a.z64");
//   ASSERT_TRUE(emulator.wait_for_bytes(n64_stored_name("Ada Lovelace"), 10s));
//   ... emulator.start(dir.path() / "b.z64");  // a new process on another ROM
#ifndef CORVANE_TESTS_SUPPORT_MUPEN64PLUS_H_
#define CORVANE_TESTS_SUPPORT_MUPEN64PLUS_H_

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace corvane::testing {

class ChildProcess;

// The console front end and the core library that holds the emulated machine (the
// `module` of its corvane.ini).
inline constexpr char kMupen64PlusProgram[] = "/usr/games/mupen64plus";
inline constexpr char kMupen64PlusCore[] = "libmupen64plus.so.2.0.0";

// Why Mupen64Plus cannot run here, for a test's skip; "" when it can.
std::string mupen64plus_missing();

// A name's 20-byte field as it lies in Mupen64Plus's memory: zero-filled, each group of
// four bytes reversed, since it keeps the console's big-endian words as host words.
std::string n64_stored_name(std::string_view name);

class Mupen64Plus {
 public:
  // Keeps its private folders under `folder` (made when missing; left in place). Starts
  // nothing. With `program_name`, runs a copy of the front end under that name, placed in
  // `folder`, so that tests running side by side never find each other's emulator (the
  // copy loads the installed core and plugins); empty: the installed program itself.
  explicit Mupen64Plus(std::filesystem::path folder, std::string program_name = "");
  // Stops it if it runs.
  ~Mupen64Plus();
  Mupen64Plus(const Mupen64Plus&) = delete;
  Mupen64Plus& operator=(const Mupen64Plus&) = delete;

  // Starts a new process on `rom`, after stopping the one running, as a user restarts the
  // emulator. Its output goes to log(). Throws std::runtime_error when it cannot start.
  void start(const std::filesystem::path& rom);
  // Ends the running process and waits for its end; does nothing when none runs.
  void stop();

  bool running() const;
  int pid() const;  // the running process's id; -1 when none runs
  // The output of the last process started (stdout and stderr), for a failure's message.
  std::string log() const;

  // Waits up to `timeout` until a writable mapping of the running process holds `bytes`
  // in its first 64 MiB: the boot code has run. False when it did not, or the process ended.
  bool wait_for_bytes(std::string_view bytes, std::chrono::milliseconds timeout) const;

 private:
  std::filesystem::path folder_;
  std::string program_name_;
  std::unique_ptr<ChildProcess> process_;
};

}  // namespace corvane::testing

#endif  // CORVANE_TESTS_SUPPORT_MUPEN64PLUS_H_
