// Where the programs look for their configuration file, and which one they read.
#ifndef CORVANE_CONFIG_CONFIG_PATH_H_
#define CORVANE_CONFIG_CONFIG_PATH_H_

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// The value of an environment variable, or nullptr when it is unset.
using EnvironmentLookup = std::function<const char*(const char*)>;

// The places for `file`, in the order they are tried. Windows: only beside the executable
// (in `exe_dir`). Linux: beside the executable; then $XDG_CONFIG_HOME/corvane/`file`, or
// $HOME/.config/corvane/`file` when XDG_CONFIG_HOME is unset or not absolute; then
// corvane/`file` under each absolute folder of $XDG_CONFIG_DIRS (default /etc/xdg).
std::vector<std::filesystem::path> config_candidates(const std::filesystem::path& exe_dir,
                                                     const std::string& file,
                                                     const EnvironmentLookup& env);

// The file name of the sample configuration that the packages ship.
inline constexpr const char* kExampleName = "corvane.ini.example";

// Where the sample configuration shipped with a program in `exe_dir` may lie, in the order
// to prefer. Windows: beside the executable, as the zip has it. Linux: beside the
// executable (the build folder, a portable copy), then ../share/doc/corvane/ from it, as
// the package installs it.
std::vector<std::filesystem::path> example_candidates(const std::filesystem::path& exe_dir);

struct ConfigLocation {
  std::vector<std::filesystem::path> tried;  // every candidate, in order
  // The first candidate at which anything exists, even a directory or a FIFO, which then
  // fails to read rather than let a later place stand in; the first candidate when none
  // exists, which then reads as a missing file.
  std::filesystem::path path;
  bool found = false;
  // When none was found: the sample to copy, if one lies where it was shipped.
  std::optional<std::filesystem::path> example;
};

ConfigLocation locate_config(std::vector<std::filesystem::path> candidates);

// The search for `file` from this program's executable and environment, and the sample's
// place when no file was found.
// Throws Failure "ExecutablePathUnknown" () as executable_directory() does.
ConfigLocation locate_config(const std::string& file);

}  // namespace corvane

#endif  // CORVANE_CONFIG_CONFIG_PATH_H_
