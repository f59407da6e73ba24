// What a corvane.ini may hold that start-up lets through but that fails later: an option
// that finding the emulator, the ROM check or a name write needs is missing, or an offset
// is not a number. Start-up defers these on purpose, as they matter only once the
// emulator is found; corvane-cli config asks for all of them at once.
#ifndef CORVANE_CONFIG_CONFIG_CHECK_H_
#define CORVANE_CONFIG_CONFIG_CHECK_H_

#include <string>
#include <vector>

#include "config/settings.h"

namespace corvane {

struct ConfigProblem {
  enum class Kind {
    kMissing,       // the section lacks the option
    kNotANumber,    // an offset whose value option_number does not read
    kNotAFileName,  // a module that is empty or names a folder: it is matched as a file name
  };
  std::string section;  // "process", or a ROM id as Config::supported_config keys it
  std::string option;
  Kind kind = Kind::kMissing;
  std::string value;  // as read; empty for kMissing
};

// Every problem of `config`, in this order: "name", "base", "crc1", "crc2" and the
// optional "module" of [process], then "tags" of each ROM section in the order of supported_config.
// Options taken from [DEFAULT] count as set. Empty for a file Corvane can use.
std::vector<ConfigProblem> check_config(const Config& config);

// `problem` as one line:
//   [process] crc2: missing
//   [process] base: '0x71b8 ; pointer' is not a number; a comment after a value belongs
//   to the value
// The value is quoted as Failure::arguments() quotes a text, so it stays on one line. The
// comment hint comes when the value holds a blank followed by ";" or "#".
std::string problem_line(const ConfigProblem& problem);

}  // namespace corvane

#endif  // CORVANE_CONFIG_CONFIG_CHECK_H_
