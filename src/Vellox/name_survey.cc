#include "Vellox/name_survey.h"

#include <optional>
#include <utility>

#include "Vellox/Vellox.h"
#include "Vellox/name_match.h"
#include "base/utf8.h"

namespace vellox {
namespace {

// Whether `longer` is `shorter` followed by ".exe", without building that text: the survey
// asks it of every process.
bool adds_exe(std::string_view longer, std::string_view shorter) {
  return longer.size() == shorter.size() + 4 && longer.starts_with(shorter) &&
         longer.ends_with(".exe");
}

// How `file_name`, which `matches` passes over, comes close to a name it matches, or in
// letter case to `configured` as written: "quorrix.exe" is what "Quorrix.EXE" should read
// (a search for it looks for "Quorrix.EXE.exe", as ".exe" counts only in lower case).
std::optional<std::pair<NearMiss, std::string>> near_miss(const NameMatch& matches,
                                                          std::string_view configured,
                                                          std::string_view file_name) {
  if (!corvane::is_valid_utf8(file_name)) return std::nullopt;
  for (const std::string& meant : matches.accepted()) {
    if (os::EqualIgnoringCase(file_name, meant)) return std::pair(NearMiss::kLetterCase, meant);
    if (adds_exe(meant, file_name)) return std::pair(NearMiss::kNoExe, meant);
    if (adds_exe(file_name, meant)) return std::pair(NearMiss::kExtraExe, meant);
  }
  if (os::EqualIgnoringCase(file_name, configured)) {
    return std::pair(NearMiss::kLetterCase, std::string(configured));
  }
  return std::nullopt;
}

}  // namespace

NameSurvey survey_name(std::string_view process_name) {
  const NameMatch matches(process_name);
  NameSurvey survey;
  survey.search_name = matches.search_name();
  std::vector<os::ProcessId> ids;
  try {
    ids = list_processes_once();
  } catch (const VelloxError&) {
    return survey;
  }
  std::optional<std::string> own_user;  // asked once a process needs it
  std::string path;                     // reused for every process
  for (const os::ProcessId id : ids) {
    const std::optional<ExecutableName> name = name_executable(id, path);
    if (!name) continue;
    const bool matched = matches(name->file_name);
    const auto close = matched ? std::nullopt : near_miss(matches, process_name, name->file_name);
    if (!matched && !close) continue;
    if (!own_user) own_user = os::ProcessOwner(os::CurrentProcessId());
    std::string user = os::ProcessOwner(id);
    if (user == *own_user) user.clear();
    SurveyedProcess process{id, name->file_name, std::move(user)};
    if (!matched) {
      survey.near_misses.push_back({std::move(process), close->first, close->second});
      continue;
    }
    if (name->from_path) survey.candidates.push_back({id, path});
    survey.matches.push_back(std::move(process));
  }
  return survey;
}

}  // namespace vellox
