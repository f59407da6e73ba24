// What corvane-cli status says about the processes of the emulator's name, beyond the
// status rows: which of several it took and why, or, when none has the name, which come
// close to it.
#ifndef CORVANE_TOOLS_CLI_NAME_REPORT_H_
#define CORVANE_TOOLS_CLI_NAME_REPORT_H_

#include <optional>
#include <ostream>
#include <string>

#include "Vellox/name_survey.h"
#include "emulator/emulator.h"

namespace corvane::cli {

// After a poll of `emulator` whose search went by `survey`, of the processes for its
// option "name", writes on `out`, one line each:
// - when two or more processes have the name: a heading, then each of them in the search
//   order, with its id, executable name and, when it is not ours, its user; the one that
//   `emulator` adopted says "taken" and why (the first in the search order, or the first
//   that could be opened);
// - when none has it: each process whose name differs from it only in letter case or in
//   a missing or extra ".exe".
// Writes nothing otherwise, nor without the option.
void report_name_search(const Emulator& emulator, const vellox::NameSurvey& survey,
                        std::ostream& out);

// What report_name_search writes for `survey` of the processes called `name`, of which
// the one with id `taken` was adopted. Names are quoted as quoted_name() shows them. Each
// list shows its first 20 and then "… and <n> more" (n with a comma between thousands);
// the process taken is shown even past the 20th, between two such counts.
void write_name_search(const vellox::NameSurvey& survey, const std::string& name,
                       std::optional<vellox::os::ProcessId> taken, std::ostream& out);

}  // namespace corvane::cli

#endif  // CORVANE_TOOLS_CLI_NAME_REPORT_H_
