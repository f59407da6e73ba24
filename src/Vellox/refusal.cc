#include "Vellox/refusal.h"

#include <optional>

#include "Vellox/Vellox.h"
#include "Vellox/name_match.h"

namespace vellox {

std::vector<RefusedProcess> find_refused(std::string_view process_name) {
  try {
    return find_refused(process_name, list_processes_once());
  } catch (const VelloxError&) {
    return {};
  }
}

std::vector<RefusedProcess> find_refused(std::string_view process_name,
                                         const std::vector<os::ProcessId>& ids) {
  const NameMatch matches(process_name);
  std::vector<RefusedProcess> refused;
  std::string path;  // reused for every process
  for (const os::ProcessId id : ids) {
    const std::optional<ExecutableName> name = name_executable(id, path);
    if (!name || !matches(name->file_name)) continue;
    const std::string& file_name = name->file_name;
    // It opens, but none of its memory or modules can be reached from here.
    if (os::IsBeyondReach(id)) {
      refused.push_back({id, file_name, os::ProcessOwner(id), {}, true});
      continue;
    }
    // Released at once: this only asks whether access would be granted.
    if (os::OpenProcessById(Process::kMemoryAccess, id)) continue;
    const os::ErrorCode error = os::LastError();
    refused.push_back({id, file_name, os::ProcessOwner(id), os::DescribeError(error), false,
                       os::ForbidsReaders(id)});
  }
  return refused;
}

std::string program_name(os::ProcessId pid) {
  std::string path;
  const std::optional<ExecutableName> name = name_executable(pid, path);
  return name ? name->file_name : std::string();
}

}  // namespace vellox
