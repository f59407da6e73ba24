#include "wine_standin.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <vector>

#include "child_process.h"

namespace corvane::testing {

namespace {

constexpr const char* kLoader = "/usr/lib/wine/wine64";

}  // namespace

std::string wine_unavailable() {
  const std::string standin = CORVANE_WIN_STANDIN_PATH;
  if (standin.empty()) {
    if (!CORVANE_WINE_STANDIN)
      return "the Windows stand-in was not built: CORVANE_WINE_STANDIN is OFF";
    return "the Windows stand-in was not built: it needs x86_64-w64-mingw32-g++-posix and "
           "64-bit Wine (" +
           std::string(kLoader) + ") when the build is configured";
  }
  if (!std::filesystem::exists(standin)) return "the Windows stand-in is missing: " + standin;
  if (!std::filesystem::exists(kLoader)) return std::string("no 64-bit Wine loader ") + kLoader;
  // The first test makes the prefix (a minute at most); the others wait for it.
  ChildProcess boot({CORVANE_WINE_PREFIX_SCRIPT, "boot", CORVANE_WINE_PREFIX});
  const std::optional<int> status = boot.wait_for_exit(std::chrono::minutes(3));
  if (status != 0) return std::string("the Wine prefix could not be made: ") + CORVANE_WINE_PREFIX;
  return {};
}

StandinOptions wine_standin_options(const std::string& program_name) {
  return wine_standin_options(program_name, CORVANE_WIN_STANDIN_PATH, kLoader);
}

StandinOptions wine_standin_options(const std::string& program_name, const std::string& program,
                                    const std::string& loader) {
  return StandinOptions{
      .program_name = program_name,
      .program = program,
      .launcher = {loader},
      .env = {std::string("WINEPREFIX=") + CORVANE_WINE_PREFIX, "WINEDEBUG=-all",
              "WINEDLLOVERRIDES=mscoree,mshtml=", "WINELOADER=" + loader,
              // A console program: no display, so Wine opens no window for it.
              "DISPLAY=", "WAYLAND_DISPLAY="},
      // Wine may have to start its server and services first.
      .start_timeout = std::chrono::seconds(60),
  };
}

}  // namespace corvane::testing
