// Failure and its notation for the fatal messages.
#include "config/failure.h"

#include <utility>

namespace corvane {
namespace {

// Appends `text` in single quotes, escaped so that the list stays on one line and a quote
// inside the text cannot be mistaken for the end of the item.
void append_quoted(std::string& out, const std::string& text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '\'';
  for (const char c : text) {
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
  out += '\'';
}

}  // namespace

Failure::Failure(std::string kind, std::vector<FailureArg> args)
    : std::runtime_error(kind + format_arguments(args)),
      kind_(std::move(kind)),
      args_(std::move(args)) {}

std::string Failure::arguments() const { return format_arguments(args_); }

std::string format_arguments(const std::vector<FailureArg>& args) {
  std::string out = "(";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) out += ", ";
    if (const auto* text = std::get_if<std::string>(&args[i])) {
      append_quoted(out, *text);
    } else {
      out += std::to_string(std::get<std::int64_t>(args[i]));
    }
  }
  if (args.size() == 1) out += ',';
  out += ')';
  return out;
}

}  // namespace corvane
