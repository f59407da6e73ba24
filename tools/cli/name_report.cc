#include "name_report.h"

#include <cstddef>
#include <string>

#include "Vellox/name_survey.h"
#include "base/quoted_name.h"

namespace corvane::cli {
namespace {

// How many processes of one kind status lists before it only counts the rest.
constexpr std::size_t kListed = 20;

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

// `count` with a comma between groups of three digits: "1,180".
std::string grouped(std::size_t count) {
  std::string digits = std::to_string(count);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

void more_line(std::size_t count, std::ostream& out) {
  if (count != 0) out << "  \u2026 and " << grouped(count) << " more\n";
}

// Calls `line(i)` for the first kListed of `count` items and for `always` (past them,
// when it is), and counts the others on lines of their own.
template <typename Line>
void capped(std::size_t count, std::optional<std::size_t> always, std::ostream& out,
            const Line& line) {
  for (std::size_t i = 0; i < count && i < kListed; ++i) line(i);
  if (count <= kListed) return;
  if (always && *always >= kListed) {
    more_line(*always - kListed, out);
    line(*always);
    more_line(count - *always - 1, out);
  } else {
    more_line(count - kListed, out);
  }
}

}  // namespace

void write_name_search(const vellox::NameSurvey& survey, const std::string& name,
                       std::optional<vellox::os::ProcessId> taken, std::ostream& out) {
  std::optional<std::size_t> taken_at;
  for (std::size_t i = 0; i < survey.matches.size(); ++i) {
    if (taken && survey.matches[i].pid == *taken) taken_at = i;
  }
  if (survey.matches.size() >= 2) {
    out << grouped(survey.matches.size()) << " processes have the name " << quoted_name(name)
        << ", in the search order:\n";
    capped(survey.matches.size(), taken_at, out, [&](std::size_t i) {
      const vellox::SurveyedProcess& process = survey.matches[i];
      out << "  " << process.pid << " " << quoted_name(process.name);
      if (!process.other_user.empty()) out << " (user " << process.other_user << ")";
      if (taken_at == i) {
        out << ": taken, the first in the search order"
            << (i == 0 ? "" : " that Corvane could open");
      }
      out << "\n";
    });
  }
  // A process that started or ended since the poll must not contradict its rows.
  if (!survey.matches.empty() || taken) return;
  capped(survey.near_misses.size(), std::nullopt, out, [&](std::size_t i) {
    const vellox::CloseProcess& close = survey.near_misses[i];
    out << "A process named " << quoted_name(close.process.name) << " (" << close.process.pid
        << user_part(close.process) << ") differs from " << quoted_name(close.meant) << " "
        << how_close(close.how) << ".\n";
  });
}

void report_name_search(const Emulator& emulator, const vellox::NameSurvey& survey,
                        std::ostream& out) {
  const auto name = emulator.process_config.find("name");
  if (name == emulator.process_config.end()) return;
  std::optional<vellox::os::ProcessId> taken;
  if (emulator.proc) taken = emulator.proc->pid;
  write_name_search(survey, name->second, taken, out);
}

}  // namespace corvane::cli
