// The texts of the two fatal error messages, and of a failure in one line.
#include "config/messages.h"

#include <cstddef>
#include <variant>

namespace corvane {
namespace {

std::string describe(const Failure& failure) {
  return "\n\nType: " + std::string(kind_name(failure.kind())) + "\nMessage:" + failure.arguments();
}

}  // namespace

std::string config_error_message(const std::string& file, const Failure& failure) {
  return "An error occurred when reading the config '" + file + "':" + describe(failure);
}

std::string check_error_message(const Failure& failure) {
  return "An error occurred when checking the emulator:" + describe(failure);
}

std::string failure_reason(const Failure& failure) {
  const auto text = [&failure](std::size_t i) -> const std::string* {
    return i < failure.args().size() ? std::get_if<std::string>(&failure.args()[i]) : nullptr;
  };
  // The two faults of corvane.ini that surface only when a value is used.
  if (failure.kind() == FailureKind::kMalformedNumber && failure.args().size() == 2 && text(0) &&
      text(1)) {
    return "`" + *text(0) + "` is not a number (" + quoted_text(*text(1)) + ").";
  }
  if (failure.kind() == FailureKind::kMissingOption && failure.args().size() == 1 && text(0)) {
    return "`" + *text(0) + "` is not set in corvane.ini.";
  }
  if (failure.kind() == FailureKind::kEmulatorEndedInSearch) {
    return "the emulator ended during the search.";
  }
  return failure.what() + std::string(".");
}

}  // namespace corvane
