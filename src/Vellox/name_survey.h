// Every process that a search by name could take, and those whose names come close, from
// one look at each process: what a search needs, what explains a failed one, and what
// tells an operator which process a search took and why it found none. It names every
// process and asks who runs each match, more than a search does: for a command that asks,
// never for a poll.
#ifndef CORVANE_VELLOX_NAME_SURVEY_H_
#define CORVANE_VELLOX_NAME_SURVEY_H_

#include <string>
#include <string_view>
#include <vector>

#include "Vellox/platform.h"

namespace vellox {

struct SurveyedProcess {
  os::ProcessId pid = 0;
  std::string name;  // its executable's file name, as far as it could be learnt
  // The user it runs as when that is not the user this program runs as; empty when it is
  // the same or cannot be told.
  std::string other_user;
};

// How the file name of a process that a search passes over comes close to a name that
// the search matches.
enum class NearMiss {
  kLetterCase,  // differs only in letter case, as os::EqualIgnoringCase tells it
  kNoExe,       // lacks the ".exe" of the name matched: "emu" for "emu.exe"
  kExtraExe,    // has one ".exe" more than the name matched: "emu.exe.exe" for "emu.exe"
};

struct CloseProcess {
  SurveyedProcess process;
  NearMiss how = NearMiss::kLetterCase;
  std::string meant;  // the name matched that it comes close to
};

// A process that a search may take: its executable's whole path, read by id, matched.
struct Candidate {
  os::ProcessId pid = 0;
  std::string path;
};

struct NameSurvey {
  // The configured name with ".exe", as searches report it.
  std::string search_name;
  // The processes that Vellox::get_process_by_name(process_name) matches, in the order
  // it looks at them (increasing id); it takes the first that it can open. Those whose
  // path could not be read are here by a guessed name: a search never takes them, and
  // find_refused explains them. Their ids are all that a failed attach leaves to explain.
  std::vector<SurveyedProcess> matches;
  // The processes it passes over whose names come close, in the same order.
  std::vector<CloseProcess> near_misses;
  // The matches whose whole path was read, in the same order: what
  // Vellox::get_process_by_name(survey) tries.
  std::vector<Candidate> candidates;
};

// Surveys the running processes, listed once, for `process_name`, naming each once as
// name_executable does: the executable's file name where its path can be read, which is
// what the search compares; otherwise what the process says of itself. Empty but for
// search_name when the processes cannot be listed; never throws VelloxError.
NameSurvey survey_name(std::string_view process_name);

}  // namespace vellox

#endif  // CORVANE_VELLOX_NAME_SURVEY_H_
