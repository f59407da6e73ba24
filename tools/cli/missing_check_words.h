// A [process] section being made: the check words it does not have yet, which status and
// find do without.
#ifndef CORVANE_TOOLS_CLI_MISSING_CHECK_WORDS_H_
#define CORVANE_TOOLS_CLI_MISSING_CHECK_WORDS_H_

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "config/settings.h"

namespace corvane::cli {

// Which of "crc1" and "crc2" `process` lacks, in that order; empty when it has both, whose
// numbers the poll then checks. When one is missing, throws option_number's Failure
// "MalformedNumber" for the other when it is there but is no number: a file that says
// something wrong is no file in the making, and gets the checking error as a poll would.
std::vector<std::string> missing_check_words(const Settings& process);

// missing_check_words(process), or nullopt after writing that checking error to `err`.
std::optional<std::vector<std::string>> missing_check_words(const Settings& process,
                                                            std::ostream& err);

}  // namespace corvane::cli

#endif  // CORVANE_TOOLS_CLI_MISSING_CHECK_WORDS_H_
