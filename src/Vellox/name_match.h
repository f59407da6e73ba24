// What the process search, the refusal explanation and the name survey share: which
// executable file names a configured name stands for, one listing of the processes, and
// one look at a process's executable. Inside Vellox only.
#ifndef CORVANE_VELLOX_NAME_MATCH_H_
#define CORVANE_VELLOX_NAME_MATCH_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Vellox/platform.h"

namespace vellox {

// Which executable file names a configured name stands for: the name with ".exe"
// appended when missing, and on Linux the bare name too. A file name that is not UTF-8
// never matches.
class NameMatch {
 public:
  explicit NameMatch(std::string_view configured);

  // The configured name with ".exe", as searches report it.
  const std::string& search_name() const { return search_name_; }

  bool operator()(std::string_view file_name) const;

  // The file names that match: search_name(), then, on Linux for a name configured
  // without ".exe", that name.
  const std::vector<std::string>& accepted() const { return accepted_; }

 private:
  std::string search_name_;
  std::vector<std::string> accepted_;
};

// Puts `ids` in increasing order, each id once: how every listing of the processes is
// handed on, so that all of them search in the same order.
void sort_unique(std::vector<os::ProcessId>& ids);

// The id of every running process once, in increasing order, from a single listing.
// Throws VelloxError when the processes cannot be listed.
std::vector<os::ProcessId> list_processes_once();

// The file name in an executable's whole path: what follows the platform's last folder
// separator.
std::string_view executable_file_name(std::string_view path);

// What one look at a process's executable tells.
struct ExecutableName {
  std::string file_name;
  // True when file_name ends the whole path read by id, which a search goes by; false
  // when it is guessed from what the process says of itself (os::GuessProcessFileName),
  // which only explains.
  bool from_path = false;
};

// Names process `pid` with one reading of its path by id, into `path` (storage reused;
// the whole path when from_path), and a guess only where that reading fails. nullopt when
// not even a guess can be made or the process has no executable.
std::optional<ExecutableName> name_executable(os::ProcessId pid, std::string& path);

}  // namespace vellox

#endif  // CORVANE_VELLOX_NAME_MATCH_H_
