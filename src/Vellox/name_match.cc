#include "Vellox/name_match.h"

#include <algorithm>
#include <utility>

#include "Vellox/Vellox.h"
#include "base/file_name.h"
#include "base/utf8.h"

namespace vellox {

NameMatch::NameMatch(std::string_view configured)
    : search_name_(configured.ends_with(".exe") ? std::string(configured)
                                                : std::string(configured) + ".exe"),
      accepted_{search_name_} {
  // Linux executables rarely carry ".exe"; a name configured without it matches bare too.
  if (os::kMatchesBareNames && !configured.ends_with(".exe")) accepted_.emplace_back(configured);
}

bool NameMatch::operator()(std::string_view file_name) const {
  // A name that is not UTF-8 cannot equal a configured one.
  if (!corvane::is_valid_utf8(file_name)) return false;
  return std::find(accepted_.begin(), accepted_.end(), file_name) != accepted_.end();
}

void sort_unique(std::vector<os::ProcessId>& ids) {
  // Linux lists in order already; sorting again would cost as much as the listing.
  if (!std::is_sorted(ids.begin(), ids.end())) std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

std::vector<os::ProcessId> list_processes_once() {
  std::vector<os::ProcessId> ids;
  if (!os::ListAllProcessIds(ids)) throw VelloxError("Unable to list processes");
  sort_unique(ids);
  return ids;
}

std::string_view executable_file_name(std::string_view path) {
  return corvane::file_name_part(path, os::kPathSeparators);
}

std::optional<ExecutableName> name_executable(os::ProcessId pid, std::string& path) {
  if (os::QueryProcessImagePathById(pid, path)) {
    return ExecutableName{std::string(executable_file_name(path)), true};
  }
  std::optional<std::string> guessed = os::GuessProcessFileName(pid, os::LastError());
  if (!guessed) return std::nullopt;
  return ExecutableName{std::move(*guessed), false};
}

}  // namespace vellox
