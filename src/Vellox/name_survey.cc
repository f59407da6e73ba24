#include "Vellox/name_survey.h"

#include <optional>
#include <utility>

#include "Vellox/Vellox.h"
#include "Vellox/name_match.h"
#include "base/utf8.h"

namespace vellox {
namespace {

// How `file_name`, which `matches` passes over, comes close to a name it matches, or in
// letter case to `configured` as written: "quorrix.exe" is what "Quorrix.EXE" should read
// (a search for it looks for "Quorrix.EXE.exe", as ".exe" counts only in lower case).
std::optional<std::pair<NearMiss, std::string>> near_miss(const NameMatch& matches,
                                                          std::string_view configured,
                                                          std::string_view file_name) {
  if (!corvane::is_valid_utf8(file_name)) return std::nullopt;
  for (const std::string& meant : matches.accepted()) {
    if (os::EqualIgnoringCase(file_name, meant)) return std::pair(NearMiss::kLetterCase, meant);
    if (meant == std::string(file_name) + ".exe") return std::pair(NearMiss::kNoExe, meant);
    if (file_name == meant + ".exe") return std::pair(NearMiss::kExtraExe, meant);
  }
  if (os::EqualIgnoringCase(file_name, configured)) {
    return std::pair(NearMiss::kLetterCase, std::string(configured));
  }
  return std::nullopt;
}

}  // namespace

NameSurvey survey_name(std::string_view process_name) {
  const NameMatch matches(process_name);
  std::vector<os::ProcessId> ids;
  try {
    ids = list_processes_once();
  } catch (const VelloxError&) {
    return {};
  }
  const std::string own_user = os::ProcessOwner(os::CurrentProcessId());
  NameSurvey survey;
  for (const os::ProcessId id : ids) {
    const std::optional<std::string> name = os::GuessProcessFileName(id);
    if (!name) continue;
    const bool matched = matches(*name);
    const auto close = matched ? std::nullopt : near_miss(matches, process_name, *name);
    if (!matched && !close) continue;
    std::string user = os::ProcessOwner(id);
    if (user == own_user) user.clear();
    SurveyedProcess process{id, *name, std::move(user)};
    if (matched) {
      survey.matches.push_back(std::move(process));
    } else {
      survey.near_misses.push_back({std::move(process), close->first, close->second});
    }
  }
  return survey;
}

}  // namespace vellox
