/*
 * Makes the folders first, then builds the environment entries naming them; a caller can change
 * single entries of that list afterwards.
 */
#include "private_home.h"

namespace corvane::testing {

std::vector<std::string> private_home_env(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  const struct {
    const char* variable;
    const char* folder;
  } kFolders[] = {{"HOME", "home"},
                  {"XDG_CONFIG_HOME", "config"},
                  {"XDG_CONFIG_DIRS", "xdg"},
                  {"XDG_RUNTIME_DIR", "runtime"}};
  std::vector<std::string> env;
  for (const auto& [variable, folder] : kFolders) {
    fs::create_directories(root / folder);
    env.push_back(std::string(variable) + "=" + (root / folder).string());
  }
  // Replaces the whole mode (0700), dropping group and other bits that create_directories may have
  // left.
  fs::permissions(root / "runtime", fs::perms::owner_all);
  return env;
}

void set_env(std::vector<std::string>& env, const std::string& entry) {
  // Keeps the '=' in the prefix, so "HOME=/x" replaces "HOME=/a" but not "HOMEPATH=/b".
  const std::string name = entry.substr(0, entry.find('=') + 1);
  for (std::string& old : env) {
    if (old.starts_with(name)) {
      old = entry;
      return;
    }
  }
  env.push_back(entry);
}

}  // namespace corvane::testing
