// What the process search and the refusal explanation share: which executable file names
// a configured name stands for, and one listing of the processes. Inside Vellox only.
#ifndef CORVANE_VELLOX_NAME_MATCH_H_
#define CORVANE_VELLOX_NAME_MATCH_H_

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

// The ids of running processes as Vellox::enumerate_processes gives them, from a single
// listing. Throws VelloxError when the processes cannot be listed.
std::vector<os::ProcessId> list_processes_once();

}  // namespace vellox

#endif  // CORVANE_VELLOX_NAME_MATCH_H_
