// The Windows stand-in emulator run by Wine on Linux, for the tests of an emulator that
// Linux users run under Wine. Linux only.
//
// The Linux build cross-builds the Windows stand-in (64-bit: this host runs no 32-bit
// code) when MinGW-w64 and Wine are installed. Every stand-in runs in one Wine prefix in
// the build folder, made on first use and shared by all tests; the build's test list
// ends its wineserver after the last of them. Example:
//
//   if (const std::string why = wine_unavailable(); !why.empty()) GTEST_SKIP() << why;
//   Standin standin(wine_standin_options("emu.exe"));
//   ... standin.pid() is the Linux id of the process that Wine runs it in ...
#ifndef CORVANE_TESTS_SUPPORT_WINE_STANDIN_H_
#define CORVANE_TESTS_SUPPORT_WINE_STANDIN_H_

#include <string>

#include "standin.h"

namespace corvane::testing {

// Why a Windows stand-in cannot run under Wine here (it was not built, there is no 64-bit
// Wine loader, or the Wine prefix cannot be made); empty when it can. Makes the shared
// prefix when it does not exist yet, which takes a while.
std::string wine_unavailable();

// Options that run a copy of the Windows stand-in named `program_name` (which should end
// in ".exe") under Wine in the shared prefix, console only: the 64-bit stand-in, or
// `program` started by the Wine loader `loader`.
StandinOptions wine_standin_options(const std::string& program_name);
StandinOptions wine_standin_options(const std::string& program_name, const std::string& program,
                                    const std::string& loader);

// The 32-bit Windows stand-in and the loader that runs it.
inline constexpr const char* kWine32Loader = "/usr/lib/wine/wine";

}  // namespace corvane::testing

#endif  // CORVANE_TESTS_SUPPORT_WINE_STANDIN_H_
