// Linux: beside the program first, so the portable layout and the build folder work
// unchanged; then the XDG base directories, where an installed program's file lives.
#include <string_view>

#include "config/config_path.h"

namespace corvane {
namespace {

// Relative paths in these variables are invalid by the XDG rules and ignored.
bool absolute(const char* value) { return value != nullptr && value[0] == '/'; }

}  // namespace

std::vector<std::filesystem::path> config_candidates(const std::filesystem::path& exe_dir,
                                                     const std::string& file,
                                                     const EnvironmentLookup& env) {
  std::vector<std::filesystem::path> places = {exe_dir / file};
  const char* config_home = env("XDG_CONFIG_HOME");
  const char* home = env("HOME");
  if (absolute(config_home)) {
    places.push_back(std::filesystem::path(config_home) / "corvane" / file);
  } else if (absolute(home)) {
    places.push_back(std::filesystem::path(home) / ".config" / "corvane" / file);
  }
  const char* dirs = env("XDG_CONFIG_DIRS");
  std::string_view rest = dirs != nullptr && dirs[0] != '\0' ? dirs : "/etc/xdg";
  for (;;) {
    const std::size_t colon = rest.find(':');
    const std::string dir(rest.substr(0, colon));
    if (absolute(dir.c_str())) places.push_back(std::filesystem::path(dir) / "corvane" / file);
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return places;
}

std::vector<std::filesystem::path> example_candidates(const std::filesystem::path& exe_dir) {
  return {exe_dir / kExampleName,
          (exe_dir / ".." / "share" / "doc" / "corvane" / kExampleName).lexically_normal()};
}

}  // namespace corvane
