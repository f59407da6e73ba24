/*
 * Judges ownership and mode bits already read by the caller, and words the first problem found
 * together with the shell command that mends it. The file is judged before its folder, and within
 * each the owner before the mode. An empty sentence means no problem, and that is what lets the
 * check move on to the folder.
 */
#include "config/config_owner.h"

#include <cstdio>

#include "base/quoted_name.h"

namespace corvane {
namespace {

constexpr std::uint32_t kWritableByOthers = 0022;  // group and others may write
constexpr std::uint32_t kSticky = 01000;

// The mask drops the file type bits and leaves at most four digits, which fit the buffer: 0100644
// becomes "0644".
std::string octal(std::uint32_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// The problem of `what` (the file or its folder) at `path`; none when it has none.
OwnershipProblem problem_of(const std::string& what, const std::filesystem::path& path,
                            const Ownership& owned, bool sticky_allowed, std::uint32_t me,
                            const UserName& user_name) {
  std::string reason;
  std::string command;
  if (owned.owner != me && owned.owner != 0) {
    const std::string runner = user_name(me);
    reason = what + " is owned by " + user_name(owned.owner) + " (uid " +
             std::to_string(owned.owner) + "), not by " + (me == 0 ? "" : "root or ") + runner +
             ", who runs Corvane";
    command = "chown " + runner + " " + shell_quoted(path.string());
  } else if ((owned.mode & kWritableByOthers) != 0 &&
             !(sticky_allowed && (owned.mode & kSticky) != 0)) {
    reason = what + " is writable by others (mode " + octal(owned.mode) + ")";
    command = "chmod go-w " + shell_quoted(path.string());
  } else {
    return {};
  }
  return {reason + ": " + command, command};
}

}  // namespace

OwnershipProblem ownership_problem(const std::filesystem::path& path, const Ownership& file,
                                   const std::filesystem::path& folder, const Ownership& in_folder,
                                   std::uint32_t me, const UserName& user_name) {
  const std::string name = path.filename().string();
  // The sticky exception is off for the file itself, as that bit restricts renaming and removal
  // inside a folder, not writing to a file.
  OwnershipProblem problem = problem_of(name, path, file, false, me, user_name);
  if (problem.sentence.empty()) {
    problem = problem_of("the folder of " + name, folder, in_folder, true, me, user_name);
  }
  return problem;
}

}  // namespace corvane
