/*
 * Lets a section that is still being made pass, but not a malformed one. The overload with a
 * stream turns the thrown Failure into a message and nullopt, so that a failure stays distinct
 * from an empty list.
 */
#include "missing_check_words.h"

#include "base/failure.h"
#include "config/messages.h"

namespace corvane::cli {

std::vector<std::string> missing_check_words(const Settings& process) {
  std::vector<std::string> missing;
  for (const char* key : {"crc1", "crc2"}) {
    if (!process.contains(key)) missing.emplace_back(key);
  }
  if (missing.empty()) return missing;
  for (const char* key : {"crc1", "crc2"}) {
    // The number is discarded; the call is made for its throw alone.
    if (process.contains(key)) option_number(process, key);  // throws for a malformed one
  }
  return missing;
}

std::optional<std::vector<std::string>> missing_check_words(const Settings& process,
                                                            std::ostream& err) {
  try {
    return missing_check_words(process);
  } catch (const Failure& failure) {
    err << check_error_message(failure) << "\n";
    return std::nullopt;
  }
}

}  // namespace corvane::cli
