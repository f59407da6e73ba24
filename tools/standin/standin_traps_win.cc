/*
 * Accepts only no-op guard and mapping requests, but can run work after the calling thread exits.
 */
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "standin_traps.h"

namespace quorrix_standin {

bool guard_writes(void* /*memory*/, std::size_t /*size*/, WriteGuard guard) {
  return guard == WriteGuard::kNone;
}

bool add_mappings(std::size_t count) { return count == 0; }

void run_without_first_thread(const std::function<void()>& rest) {
  std::thread([&rest] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    rest();
    std::exit(0);
  }).detach();
  // Ends this thread alone; returning from main instead would end the whole process.
  for (;;) ::ExitThread(0);
}

}  // namespace quorrix_standin
