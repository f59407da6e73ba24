// The kinds of emulator this build's tests can run the stand-in as: its own, and those of
// another width or system (a Windows one under Wine on Linux, a 32-bit one beside a 64-bit
// Corvane), each with its data in its executable or in a library it loads. Example:
//
//   for (const StandinKind& kind : standin_kinds()) {
//     if (const std::string why = unavailable(kind); !why.empty()) continue;  // or skip
//     Standin standin(standin_options(kind, "emu"));
//   }
#ifndef CORVANE_TESTS_SUPPORT_STANDIN_KINDS_H_
#define CORVANE_TESTS_SUPPORT_STANDIN_KINDS_H_

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "standin.h"

namespace corvane::testing {

struct StandinKind {
  std::string label;                // e.g. "Wine32Library": a test name's part
  std::size_t pointer_size = 0;     // its memory pointer's width, 4 or 8
  bool data_in_library = false;     // its data lies in the library it loads
  bool wider_than_corvane = false;  // a 64-bit emulator beside the 32-bit Corvane
  std::string program;              // the stand-in program
  bool under_wine = false;          // a Windows program run by Wine on Linux
};

// Its label, for test output.
inline void PrintTo(const StandinKind& kind, std::ostream* out) { *out << kind.label; }

// Every kind this build knows of, whether it can run here or not.
std::vector<StandinKind> standin_kinds();

// Why `kind` cannot run on this host (not built, no 32-bit code, no Wine); empty when it
// can.
std::string unavailable(const StandinKind& kind);

// Options that run a copy of `kind` named `program_name` (".exe" is added for Windows).
StandinOptions standin_options(const StandinKind& kind, const std::string& program_name);

}  // namespace corvane::testing

#endif  // CORVANE_TESTS_SUPPORT_STANDIN_KINDS_H_
