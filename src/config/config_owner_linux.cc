// Linux: the owner and mode bits of corvane.ini, of its folder, and of the file and
// folder a link leads to.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <system_error>
#include <vector>

#include "base/failure.h"
#include "config/config_owner.h"

namespace corvane {
namespace {

std::string user_name(std::uint32_t uid) {
  struct passwd entry {};
  struct passwd* found = nullptr;
  std::vector<char> buffer(4096);
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
    return found->pw_name;
  }
  return std::to_string(uid);
}

std::optional<Ownership> ownership(const std::filesystem::path& path, bool follow_link) {
  struct stat info {};
  if ((follow_link ? stat(path.c_str(), &info) : lstat(path.c_str(), &info)) != 0) {
    return std::nullopt;
  }
  return Ownership{static_cast<std::uint32_t>(info.st_mode),
                   static_cast<std::uint32_t>(info.st_uid)};
}

// Refuses `file`, lying at `path`, when it or the folder named by `path` can be changed
// by others.
void check_in_folder(const std::filesystem::path& path, const Ownership& file) {
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  const std::optional<Ownership> in_folder = ownership(folder, true);
  if (!in_folder) return;
  const OwnershipProblem problem =
      ownership_problem(path, file, folder, *in_folder, geteuid(), user_name);
  if (!problem.sentence.empty()) {
    throw Failure(FailureKind::kUnsafeConfig, {problem.sentence}, problem.command);
  }
}

}  // namespace

void check_config_owner(const std::filesystem::path& path) {
  const std::optional<Ownership> file = ownership(path, true);
  if (!file || !S_ISREG(file->mode)) return;
  check_in_folder(path, *file);
  // Whoever may change the folder of a link may point it elsewhere; whoever may change
  // the folder it leads to may replace the file there.
  const std::optional<Ownership> link = ownership(path, false);
  if (link && S_ISLNK(link->mode)) {
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(path, error);
    if (!error) check_in_folder(real, *file);
  }
}

}  // namespace corvane
