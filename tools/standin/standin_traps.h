// What some emulators do that makes their memory or their threads unusual for a writer
// outside: memory the emulator's own threads may not write although its mapping says
// "rw", and a main thread that ends while the others run on. One file per system.
#ifndef CORVANE_TOOLS_STANDIN_STANDIN_TRAPS_H_
#define CORVANE_TOOLS_STANDIN_STANDIN_TRAPS_H_

#include <cstddef>
#include <functional>

namespace quorrix_standin {

// How the emulated memory is kept from writes while its mapping stays readable and
// writable.
enum class WriteGuard {
  kNone,
  // Linux: a memory protection key (pkey_mprotect) whose rights deny writes to every
  // thread of the program.
  kProtectionKey,
  // Linux: registered with userfaultfd in write-protect mode and write-protected, with
  // nobody to answer a fault: a write there waits for good.
  kFaultHandler,
};

// Puts `guard` on the `size` bytes at `memory`, which are in place and stay so; false
// when the system cannot (a CPU without protection keys, no userfaultfd), and on Windows.
bool guard_writes(void* memory, std::size_t size, WriteGuard guard);

// Maps `count` more pages, each a mapping of its own (alternately read-only and
// read-write, so that none merges with the next), as an emulator with many libraries and
// translated code blocks has; they lie below the memory mapped before. False when the
// system refuses, and on Windows.
bool add_mappings(std::size_t count);

// Runs `rest` on a new thread once the calling thread, the program's first, has ended
// (as pthread_exit ends it, while the others run on), then ends the program with status
// 0. Never returns. The calling thread's stack stays in place, so `rest` may use what
// lives on it.
[[noreturn]] void run_without_first_thread(const std::function<void()>& rest);

}  // namespace quorrix_standin

#endif  // CORVANE_TOOLS_STANDIN_STANDIN_TRAPS_H_
