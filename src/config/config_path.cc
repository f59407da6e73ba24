/*
 * Picks the configuration file by taking the first candidate path where something lies, in the
 * order given. When none does, the result names the first candidate with `found` unset, and the
 * overload that builds the candidates also looks for an example file.
 */
#include "config/config_path.h"

#include <cstdlib>
#include <system_error>
#include <utility>

#include "base/exe_dir.h"

namespace corvane {

ConfigLocation locate_config(std::vector<std::filesystem::path> candidates) {
  ConfigLocation location;
  location.tried = std::move(candidates);
  for (const std::filesystem::path& candidate : location.tried) {
    // symlink_status: a dangling link is something at the path too, and fails as today.
    std::error_code error;
    // Only a definite not_found moves on; a status that fails otherwise, such as for denied
    // access, ends the search at that candidate.
    if (std::filesystem::symlink_status(candidate, error).type() !=
        std::filesystem::file_type::not_found) {
      location.path = candidate;
      location.found = true;
      return location;
    }
  }
  if (!location.tried.empty()) location.path = location.tried.front();
  return location;
}

ConfigLocation locate_config(const std::string& file) {
  const std::filesystem::path exe_dir = executable_directory();
  ConfigLocation location = locate_config(config_candidates(
      exe_dir, file, [](const char* name) -> const char* { return std::getenv(name); }));
  if (location.found) return location;
  for (const std::filesystem::path& example : example_candidates(exe_dir)) {
    std::error_code error;
    // With an error code this returns false instead of throwing, so an unreadable example is
    // skipped.
    if (std::filesystem::is_regular_file(example, error)) {
      location.example = example;
      break;
    }
  }
  return location;
}

}  // namespace corvane
