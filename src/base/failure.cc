// Failure and its notation for the fatal messages.
#include "base/failure.h"

#include <array>
#include <new>
#include <ostream>
#include <string_view>
#include <utility>

namespace corvane {
namespace {

// A failure may quote a whole line of a file, which can be megabytes long; the message
// box must stay small enough to appear at once and be read.
constexpr std::size_t kMaxTextCharacters = 200;
constexpr std::size_t kMaxListBytes = 2048;
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // U+2026 in UTF-8

// Length in bytes of the first `characters` UTF-8 characters of `text` (all of it when
// shorter). A byte that is no continuation byte starts a character, so the cut never
// falls inside a sequence.
std::size_t prefix_bytes(std::string_view text, std::size_t characters) {
  std::size_t started = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && started++ == characters) {
      return i;
    }
  }
  return text.size();
}

// Appends `text` in single quotes, escaped so that the list stays on one line and a quote
// inside the text cannot be mistaken for the end of the item.
void append_quoted(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  const std::size_t kept = prefix_bytes(text, kMaxTextCharacters);
  out += '\'';
  for (const char c : text.substr(0, kept)) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\'':
        out += "\\'";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          out += "\\x";
          out += kHex[byte >> 4];
          out += kHex[byte & 0x0f];
        } else {
          out += c;
        }
    }
  }
  if (kept < text.size()) out += kEllipsis;
  out += '\'';
}

struct KindName {
  FailureKind kind;
  std::string_view name;
};

// Each kind's name as the messages show it, in the order of FailureKind: the operator's
// notes and scripts know the kinds by these.
constexpr std::array<KindName, 25> kKindNames = {{
    {FailureKind::kExecutablePathUnknown, "ExecutablePathUnknown"},
    {FailureKind::kFileTooLarge, "FileTooLarge"},
    {FailureKind::kUnknownCodePage, "UnknownCodePage"},
    {FailureKind::kUndecodableText, "UndecodableText"},
    {FailureKind::kUnsafeConfig, "UnsafeConfig"},
    {FailureKind::kMalformedLine, "MalformedLine"},
    {FailureKind::kOptionBeforeSection, "OptionBeforeSection"},
    {FailureKind::kDuplicateSection, "DuplicateSection"},
    {FailureKind::kDuplicateOption, "DuplicateOption"},
    {FailureKind::kMissingSection, "MissingSection"},
    {FailureKind::kMissingReference, "MissingReference"},
    {FailureKind::kBadPercent, "BadPercent"},
    {FailureKind::kReferenceCycle, "ReferenceCycle"},
    {FailureKind::kReferenceChainTooLong, "ReferenceChainTooLong"},
    {FailureKind::kExpansionTooLarge, "ExpansionTooLarge"},
    {FailureKind::kMissingOption, "MissingOption"},
    {FailureKind::kMalformedNumber, "MalformedNumber"},
    {FailureKind::kVelloxError, "VelloxError"},
    {FailureKind::kNotAttached, "NotAttached"},
    {FailureKind::kUnknownRom, "UnknownRom"},
    {FailureKind::kAddressOutOfRange, "AddressOutOfRange"},
    {FailureKind::kEmulatorEndedInSearch, "EmulatorEndedInSearch"},
    {FailureKind::kWindowRefused, "WindowRefused"},
    {FailureKind::kOutOfMemory, "OutOfMemory"},
    {FailureKind::kInternalError, "InternalError"},
}};

constexpr bool names_in_order() {
  for (std::size_t i = 0; i < kKindNames.size(); ++i) {
    if (static_cast<std::size_t>(kKindNames[i].kind) != i) return false;
  }
  return kKindNames.size() == static_cast<std::size_t>(FailureKind::kInternalError) + 1;
}
static_assert(names_in_order(), "kKindNames lists every FailureKind once, in order");

}  // namespace

std::string_view kind_name(FailureKind kind) {
  return kKindNames.at(static_cast<std::size_t>(kind)).name;
}

std::ostream& operator<<(std::ostream& out, FailureKind kind) { return out << kind_name(kind); }

Failure::Failure(FailureKind kind, std::vector<FailureArg> args)
    : std::runtime_error(std::string(kind_name(kind)) + format_arguments(args)),
      kind_(kind),
      args_(std::move(args)) {}

Failure::Failure(FailureKind kind, std::vector<FailureArg> args, std::string command)
    : Failure(kind, std::move(args)) {
  command_ = std::move(command);
}

std::string Failure::arguments() const { return format_arguments(args_); }

std::string format_arguments(const std::vector<FailureArg>& args) {
  // Room kept for the closing ", …)" of a list that does not fit.
  constexpr std::size_t kTail = 2 + kEllipsis.size() + 1;
  std::string out = "(";
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string item;
    if (const auto* text = std::get_if<std::string>(&args[i])) {
      append_quoted(item, *text);
    } else {
      item = std::to_string(std::get<std::int64_t>(args[i]));
    }
    // One item always fits: a cut text takes at most about 800 bytes.
    if (i > 0 && out.size() + 2 + item.size() + kTail > kMaxListBytes) {
      out += ", ";
      out += kEllipsis;
      break;
    }
    if (i > 0) out += ", ";
    out += item;
  }
  if (args.size() == 1) out += ',';
  out += ')';
  return out;
}

std::string quoted_text(std::string_view text) {
  std::string out;
  append_quoted(out, text);
  return out;
}

Failure current_failure() noexcept {
  try {
    try {
      throw;
    } catch (const Failure& failure) {
      return failure;
    } catch (const std::bad_alloc&) {
      return Failure(FailureKind::kOutOfMemory, {});
    } catch (const std::exception& error) {
      return Failure(FailureKind::kInternalError, {std::string(error.what())});
    } catch (...) {
      return Failure(FailureKind::kInternalError, {});
    }
  } catch (...) {
    // Copying the failure's texts found no memory either.
    return Failure(FailureKind::kOutOfMemory, {});
  }
}

}  // namespace corvane
