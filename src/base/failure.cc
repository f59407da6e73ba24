// Failure and its notation for the fatal messages.
#include "base/failure.h"

#include <new>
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

}  // namespace

Failure::Failure(std::string kind, std::vector<FailureArg> args)
    : std::runtime_error(kind + format_arguments(args)),
      kind_(std::move(kind)),
      args_(std::move(args)) {}

Failure::Failure(std::string kind, std::vector<FailureArg> args, std::string command)
    : Failure(std::move(kind), std::move(args)) {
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
      return Failure("OutOfMemory", {});
    } catch (const std::exception& error) {
      return Failure("InternalError", {std::string(error.what())});
    } catch (...) {
      return Failure("InternalError", {});
    }
  } catch (...) {
    // Copying the failure's texts found no memory either.
    return Failure("OutOfMemory", {});
  }
}

}  // namespace corvane
