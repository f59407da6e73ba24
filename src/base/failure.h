// The one error type of Corvane: a kind name plus a list of arguments.
#ifndef CORVANE_BASE_FAILURE_H_
#define CORVANE_BASE_FAILURE_H_

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvane {

// One argument of a failure: a text or an integer.
using FailureArg = std::variant<std::string, std::int64_t>;

// A failure as shown to the operator: "Type: <kind>" and "Message:<arguments>".
// what() returns kind() followed by arguments(), for logs and test output.
class Failure : public std::runtime_error {
 public:
  Failure(std::string kind, std::vector<FailureArg> args);
  // A failure that a shell command mends, such as "chmod go-w '/home/ann/corvane.ini'":
  // the messages give it again on a line of its own, where it can be pasted, since the
  // argument list escapes its quotes.
  Failure(std::string kind, std::vector<FailureArg> args, std::string command);

  const std::string& kind() const { return kind_; }
  const std::vector<FailureArg>& args() const { return args_; }
  // The command that mends it, as a shell takes it; empty when there is none.
  const std::string& command() const { return command_; }

  // The arguments as a parenthesised list: texts in single quotes, integers in decimal,
  // items separated by ", ", and a list of one item closed by a comma: "('process',)".
  // A backslash, a single quote and control characters inside a text are escaped
  // ("\\", "\'", "\n", "\t", "\xNN") so the list stays on one line and unambiguous.
  // A text longer than 200 characters is cut there (on a UTF-8 character boundary) and
  // ends in "\u2026" inside its quotes; a list that would pass 2 KiB ends with ", \u2026)"
  // in place of the items that do not fit.
  std::string arguments() const;

 private:
  std::string kind_;
  std::vector<FailureArg> args_;
  std::string command_;
};

// Writes `args` in the notation of Failure::arguments().
std::string format_arguments(const std::vector<FailureArg>& args);

// Writes one text as an item of that notation: in single quotes, escaped and cut alike.
std::string quoted_text(std::string_view text);

// The exception being handled as a Failure, so that every caller reports it alike: a
// Failure as it is, std::bad_alloc as "OutOfMemory" (), any other std::exception as
// "InternalError" (what()), anything else as "InternalError" (). Call it only inside a
// catch block. Should even that copy run out of memory, "OutOfMemory" () is returned.
Failure current_failure() noexcept;

}  // namespace corvane

#endif  // CORVANE_BASE_FAILURE_H_
