// On Windows: this build's stand-in and the one of the other width (32-bit beside the
// 64-bit Corvane, 64-bit beside the 32-bit one).
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "child_process.h"
#include "standin_kinds.h"

namespace corvane::testing {

std::vector<StandinKind> standin_kinds() {
  constexpr std::size_t kOwn = sizeof(void*);
  const std::size_t other = kOwn == 8 ? 4 : 8;
  const std::string own_label = kOwn == 8 ? "Win64" : "Win32";
  const std::string other_label = other == 8 ? "Win64" : "Win32";
  std::vector<StandinKind> kinds;
  for (const bool library : {false, true}) {
    const std::string suffix = library ? "Library" : "";
    kinds.push_back({own_label + suffix, kOwn, library, false, CORVANE_STANDIN_PATH, false});
    kinds.push_back(
        {other_label + suffix, other, library, other > kOwn, CORVANE_OTHER_STANDIN_PATH, false});
  }
  return kinds;
}

std::string unavailable(const StandinKind& kind) {
  if (kind.program.empty()) return kind.label + ": its stand-in was not built";
  // Under Wine on a host without IA-32 emulation a 32-bit program does not start; a bad
  // option makes the stand-in end at once with status 2 where it does.
  try {
    ChildProcess probe({kind.program, "--no-such-option"});
    if (probe.wait_for_exit(std::chrono::seconds(30)) == 2) return {};
  } catch (const std::runtime_error&) {
  }
  return kind.label + ": this system cannot run it (no 32-bit code on this host)";
}

StandinOptions standin_options(const StandinKind& kind, const std::string& program_name) {
  return StandinOptions{.data_in_library = kind.data_in_library,
                        .program_name = program_name,
                        .program = kind.program};
}

}  // namespace corvane::testing
