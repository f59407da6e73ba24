#include "name_report.h"

#include <string>

#include "Vellox/name_survey.h"

namespace corvane::cli {
namespace {

// ", user <name>" for a process that is not ours; empty for ours.
std::string user_part(const vellox::SurveyedProcess& process) {
  return process.other_user.empty() ? "" : ", user " + process.other_user;
}

std::string how_close(vellox::NearMiss how) {
  switch (how) {
    case vellox::NearMiss::kLetterCase:
      return "only in letter case";
    case vellox::NearMiss::kNoExe:
      return "only in lacking \".exe\"";
    case vellox::NearMiss::kExtraExe:
      return "only in an extra \".exe\"";
  }
  return {};
}

}  // namespace

void report_name_search(const Emulator& emulator, std::ostream& out) {
  const auto name = emulator.process_config.find("name");
  if (name == emulator.process_config.end()) return;
  const vellox::NameSurvey survey = vellox::survey_name(name->second);
  if (survey.matches.size() >= 2) {
    out << survey.matches.size() << " processes have the name \"" << name->second
        << "\", in the search order:\n";
    for (std::size_t i = 0; i < survey.matches.size(); ++i) {
      const vellox::SurveyedProcess& process = survey.matches[i];
      out << "  " << process.pid << " \"" << process.name << "\"";
      if (!process.other_user.empty()) out << " (user " << process.other_user << ")";
      if (emulator.proc && emulator.proc->pid == process.pid) {
        out << ": taken, the first in the search order"
            << (i == 0 ? "" : " that Corvane could open");
      }
      out << "\n";
    }
  }
  // A process that started or ended since the poll must not contradict its rows.
  if (!survey.matches.empty() || emulator.proc) return;
  for (const vellox::CloseProcess& close : survey.near_misses) {
    out << "A process named \"" << close.process.name << "\" (" << close.process.pid
        << user_part(close.process) << ") differs from \"" << close.meant << "\" "
        << how_close(close.how) << ".\n";
  }
}

}  // namespace corvane::cli
