// The texts of the two fatal error messages.
#include "config/messages.h"

namespace corvane {
namespace {

std::string describe(const Failure& failure) {
  return "\n\nType: " + failure.kind() + "\nMessage:" + failure.arguments();
}

}  // namespace

std::string config_error_message(const std::string& file, const Failure& failure) {
  return "An error occurred when reading the config '" + file + "':" + describe(failure);
}

std::string check_error_message(const Failure& failure) {
  return "An error occurred when checking the emulator:" + describe(failure);
}

}  // namespace corvane
