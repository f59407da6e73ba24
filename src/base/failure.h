// The one error type of Corvane: a kind from a closed set plus a list of arguments.
#ifndef CORVANE_BASE_FAILURE_H_
#define CORVANE_BASE_FAILURE_H_

#include <any>
#include <cstdint>
#include <exception>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace corvane {

// Every way Corvane can fail. The messages show a kind by its name (kind_name), which
// is the enumerator without its "k": kMalformedNumber is "MalformedNumber".
enum class FailureKind {
  // corvane.ini as a file
  kExecutablePathUnknown,
  kFileTooLarge,
  kUnknownCodePage,
  kUndecodableText,
  kUnsafeConfig,
  // its INI syntax and references
  kMalformedLine,
  kOptionBeforeSection,
  kDuplicateSection,
  kDuplicateOption,
  kMissingSection,
  kMissingReference,
  kBadPercent,
  kReferenceCycle,
  kReferenceChainTooLong,
  kExpansionTooLarge,
  // its values, when used
  kMissingOption,
  kMalformedNumber,
  // the emulator
  kVelloxError,
  kNotAttached,
  kUnknownRom,
  kAddressOutOfRange,
  kEmulatorEndedInSearch,
  // the window
  kWindowRefused,
  // any program
  kOutOfMemory,
  kInternalError,
};

// The name of `kind` as the messages show it: "MalformedNumber".
std::string_view kind_name(FailureKind kind);

// Writes kind_name(kind), so that a test that compares kinds says which it got.
std::ostream& operator<<(std::ostream& out, FailureKind kind);

// One argument of a failure: a text or an integer.
using FailureArg = std::variant<std::string, std::int64_t>;

// A failure as shown to the operator: "Type: <kind>" and "Message:<arguments>".
// what() returns the kind's name followed by arguments(), for logs and test output.
// A copy is whole: the kind, the arguments, the command and the detail all go with it,
// so a failure may be caught, stored and described anywhere.
class Failure : public std::runtime_error {
 public:
  Failure(FailureKind kind, std::vector<FailureArg> args);
  // A failure that a shell command mends, such as "chmod go-w '/home/ann/corvane.ini'":
  // the messages give it again on a line of its own, where it can be pasted, since the
  // argument list escapes its quotes.
  Failure(FailureKind kind, std::vector<FailureArg> args, std::string command);

  // A failure with a detail of the layer that raised it, for words of its own beyond the
  // arguments (the emulator's TagOutOfReach). `Detail` must be copyable.
  template <typename Detail>
  static Failure with_detail(FailureKind kind, std::vector<FailureArg> args, Detail detail) {
    Failure failure(kind, std::move(args));
    failure.detail_ = std::move(detail);
    return failure;
  }

  FailureKind kind() const { return kind_; }
  const std::vector<FailureArg>& args() const { return args_; }
  // The command that mends it, as a shell takes it; empty when there is none.
  const std::string& command() const { return command_; }
  // The detail of type `Detail` given by with_detail, or null when it has none of that type.
  template <typename Detail>
  const Detail* detail() const {
    return std::any_cast<Detail>(&detail_);
  }

  // The arguments as a parenthesised list: texts in single quotes, integers in decimal,
  // items separated by ", ", and a list of one item closed by a comma: "('process',)".
  // A backslash, a single quote and control characters inside a text are escaped
  // ("\\", "\'", "\n", "\t", "\xNN") so the list stays on one line and unambiguous.
  // A text longer than 200 characters is cut there (on a UTF-8 character boundary) and
  // ends in "\u2026" inside its quotes; a list that would pass 2 KiB ends with ", \u2026)"
  // in place of the items that do not fit.
  std::string arguments() const;

 private:
  FailureKind kind_;
  std::vector<FailureArg> args_;
  std::string command_;
  std::any detail_;
};

// Writes `args` in the notation of Failure::arguments().
std::string format_arguments(const std::vector<FailureArg>& args);

// Writes one text as an item of that notation: in single quotes, escaped and cut alike.
std::string quoted_text(std::string_view text);

// The exception being handled as a Failure, so that every caller reports it alike: a
// Failure as it is (a copy, which loses nothing), std::bad_alloc as kOutOfMemory (),
// any other std::exception as kInternalError (what()), anything else as kInternalError ().
// Call it only inside a catch block. Should even that copy run out of memory, kOutOfMemory
// () is returned.
Failure current_failure() noexcept;

}  // namespace corvane

#endif  // CORVANE_BASE_FAILURE_H_
