// The texts of the two fatal error messages.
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

}  // namespace corvane

#endif  // CORVANE_CONFIG_MESSAGES_H_
