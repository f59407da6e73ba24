#include "Vellox/name_match.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "Vellox/Vellox.h"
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

namespace {

// EnumProcesses over one listing of the processes: the first call lists them all, the
// calls with more room copy from that listing instead of listing them again.
class ListedOnce {
 public:
  bool operator()(ProcessId* ids, std::uint32_t bytes, std::uint32_t* bytes_returned) {
    if (!listed_) {
      if (!os::ListAllProcessIds(all_)) return false;
      listed_ = true;
    }
    const std::size_t count = std::min<std::size_t>(bytes / sizeof(ProcessId), all_.size());
    std::copy_n(all_.begin(), count, ids);
    *bytes_returned = static_cast<std::uint32_t>(count * sizeof(ProcessId));
    return true;
  }

 private:
  std::vector<ProcessId> all_;
  bool listed_ = false;
};

}  // namespace

std::vector<ProcessId> list_processes_once() {
  ListedOnce listing;
  return Vellox::enumerate_processes(std::ref(listing));
}

}  // namespace vellox
