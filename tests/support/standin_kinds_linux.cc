// On Linux: the native stand-in, 64-bit and (with g++-multilib) 32-bit, and the Windows
// stand-ins of both widths under Wine.
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "standin_kinds.h"
#include "wine_standin.h"

namespace corvane::testing {
namespace {

// Whether `program` starts here at all: a 32-bit program does not where the kernel has
// no IA-32 emulation ("Exec format error").
bool starts_here(const std::string& program) {
  // The shell ends with 126 for a program it found but could not execute and with 127 for one it
  // did not find. Any other exit status counts as a start, even a failing one.
  const int status = std::system(("'" + program + "' --version >/dev/null 2>&1").c_str());
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) != 126 &&
         WEXITSTATUS(status) != 127;
}

}  // namespace

std::vector<StandinKind> standin_kinds() {
  std::vector<StandinKind> kinds;
  // Each call adds two kinds that share one program: "Elf32" with the data in the executable, then
  // "Elf32Library" with it in the library.
  const auto both = [&](const std::string& label, std::size_t width, const std::string& program,
                        bool under_wine) {
    kinds.push_back({label, width, false, false, program, under_wine});
    kinds.push_back({label + "Library", width, true, false, program, under_wine});
  };
  both("Elf64", 8, CORVANE_STANDIN_PATH, false);
  both("Elf32", 4, CORVANE_ELF32_STANDIN_PATH, false);
  both("Wine64", 8, CORVANE_WIN_STANDIN_PATH, true);
  both("Wine32", 4, CORVANE_WIN32_STANDIN_PATH, true);
  return kinds;
}

std::string unavailable(const StandinKind& kind) {
  if (kind.program.empty()) {
    return kind.label + ": its stand-in was not built (it needs " +
           (kind.under_wine ? "MinGW-w64 and Wine" : "the 32-bit toolchain, g++-multilib") +
           " when the build is configured)";
  }
  const bool wide = kind.pointer_size == 8;
  // For a Wine kind the loader of its width is tried, not the Windows program, since the loader is
  // what Linux itself has to execute.
  if (!starts_here(kind.under_wine ? (wide ? "/usr/lib/wine/wine64" : kWine32Loader)
                                   : kind.program)) {
    return kind.label + ": this host cannot run " + (wide ? "it" : "32-bit code") +
           " (no IA-32 emulation, or no Wine)";
  }
  return kind.under_wine ? wine_unavailable() : std::string();
}

StandinOptions standin_options(const StandinKind& kind, const std::string& program_name) {
  // The loader chosen here must stay the one that unavailable() tries, or a kind reported as able
  // to run could fail to start.
  StandinOptions options =
      kind.under_wine
          ? wine_standin_options(program_name + ".exe", kind.program,
                                 kind.pointer_size == 8 ? "/usr/lib/wine/wine64" : kWine32Loader)
          : StandinOptions{.program_name = program_name, .program = kind.program};
  options.data_in_library = kind.data_in_library;
  return options;
}

}  // namespace corvane::testing
