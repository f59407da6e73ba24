#include "config/config_owner.h"

#include <cstdio>

namespace corvane {
namespace {

constexpr std::uint32_t kWritableByOthers = 0022;  // group and others may write
constexpr std::uint32_t kSticky = 01000;

// `path` between single quotes, as a shell takes it back: a quote inside as '\''.
std::string shell_quoted(const std::filesystem::path& path) {
  std::string quoted = "'";
  for (const char c : path.string()) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string octal(std::uint32_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// The sentence for `what` (the file or its folder) at `path`, or empty.
std::string problem_of(const std::string& what, const std::filesystem::path& path,
                       const Ownership& owned, bool sticky_allowed, std::uint32_t me,
                       const UserName& user_name) {
  if (owned.owner != me && owned.owner != 0) {
    const std::string runner = user_name(me);
    return what + " is owned by " + user_name(owned.owner) + " (uid " +
           std::to_string(owned.owner) + "), not by " + (me == 0 ? "" : "root or ") + runner +
           ", who runs Corvane: chown " + runner + " " + shell_quoted(path);
  }
  if ((owned.mode & kWritableByOthers) != 0 && !(sticky_allowed && (owned.mode & kSticky) != 0)) {
    return what + " is writable by others (mode " + octal(owned.mode) + "): chmod go-w " +
           shell_quoted(path);
  }
  return {};
}

}  // namespace

std::string ownership_problem(const std::filesystem::path& path, const Ownership& file,
                              const std::filesystem::path& folder, const Ownership& in_folder,
                              std::uint32_t me, const UserName& user_name) {
  const std::string name = path.filename().string();
  std::string problem = problem_of(name, path, file, false, me, user_name);
  if (problem.empty()) {
    problem = problem_of("the folder of " + name, folder, in_folder, true, me, user_name);
  }
  return problem;
}

}  // namespace corvane
