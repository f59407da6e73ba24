// The texts of the two fatal error messages, and of a failure in one line.
#ifndef CORVANE_CONFIG_MESSAGES_H_
#define CORVANE_CONFIG_MESSAGES_H_

#include <string>

#include "base/failure.h"

namespace corvane {

// Title of both fatal message boxes.
inline constexpr const char* kErrorTitle = "Corvane";

// "An error occurred when reading the config '<file>':\n\nType: <kind>\nMessage:<args>"
std::string config_error_message(const std::string& file, const Failure& failure);

// "An error occurred when checking the emulator:\n\nType: <kind>\nMessage:<args>"
std::string check_error_message(const Failure& failure);

// `failure` as the end of a sentence about what it stopped, for a line the operator
// reads: "`base` is not a number ('0x71b8 ; pointer').", "`tags` is not set in
// corvane.ini.", "the emulator ended during the search."; any other kind as
// "<kind><arguments>.".
std::string failure_reason(const Failure& failure);

}  // namespace corvane

#endif  // CORVANE_CONFIG_MESSAGES_H_
