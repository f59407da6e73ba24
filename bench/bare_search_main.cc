// The floor of the whole-process figures: a program that does the bare search and
// nothing else. With "--every MS" it searches every MS milliseconds until killed, as the
// window does while no emulator runs.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "population.h"

int main(int argc, char** argv) {
  const char* name = "no-such-emulator";
  if (argc == 3 && std::strcmp(argv[1], "--every") == 0) {
    const std::chrono::milliseconds every(std::atoi(argv[2]));
    auto next = std::chrono::steady_clock::now();
    for (;;) {
      next += every;
      corvane::bench::bare_search(name);
      std::this_thread::sleep_until(next);
    }
  }
  return corvane::bench::bare_search(name) < 0 ? 1 : 0;
}
