// The folders a Corvane program under test takes for its user's own: a home, the XDG
// configuration folders and a runtime folder, all empty and inside a test's folder, so
// that no corvane.ini of the machine's user or of /etc/xdg changes what it does.
#ifndef CORVANE_TESTS_SUPPORT_PRIVATE_HOME_H_
#define CORVANE_TESTS_SUPPORT_PRIVATE_HOME_H_

#include <filesystem>
#include <string>
#include <vector>

namespace corvane::testing {

// Makes `root`/home, `root`/config, `root`/xdg and `root`/runtime (the last readable by
// its owner only, as a runtime folder must be) and returns "HOME=...",
// "XDG_CONFIG_HOME=...", "XDG_CONFIG_DIRS=..." and "XDG_RUNTIME_DIR=..." naming them, for
// ChildOptions::env. Throws std::filesystem::filesystem_error when they cannot be made.
std::vector<std::string> private_home_env(const std::filesystem::path& root);

// Puts "NAME=value" `entry` into `env` in place of the entry of the same name, or adds it.
void set_env(std::vector<std::string>& env, const std::string& entry);

}  // namespace corvane::testing

#endif  // CORVANE_TESTS_SUPPORT_PRIVATE_HOME_H_
