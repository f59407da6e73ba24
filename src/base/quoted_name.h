// Names that come from outside (an executable's file name, a ROM's display name, the
// bytes of a tag entry) shown as text that cannot pass for anything else: no markup, no
// line of its own, no reordering of what follows.
#ifndef CORVANE_BASE_QUOTED_NAME_H_
#define CORVANE_BASE_QUOTED_NAME_H_

#include <string>
#include <string_view>

namespace corvane {

// What a name is made of.
enum class NameBytes {
  // UTF-8 text: printable characters stay as they are.
  kText,
  // Bytes as a game stores them, which shows only printable ASCII: every other byte is
  // escaped, and zero bytes at the end (the field's padding) are dropped.
  kStored,
};

// Appends `name` to `out` in double quotation marks, with a quotation mark as \" and a
// backslash as \\. Control characters (U+0000 to U+001F, U+007F) and bytes that are no
// UTF-8 become \xNN (two lower-case hexadecimal digits); the C1 controls (U+0080 to
// U+009F), the line and paragraph separators and the invisible characters that reorder,
// join or hide text (bidirectional marks, embeddings, overrides and isolates, zero-width
// characters, the byte order mark) become \uNNNN.
void append_quoted_name(std::string& out, std::string_view name,
                        NameBytes bytes = NameBytes::kText);

// The same as a new string.
std::string quoted_name(std::string_view name, NameBytes bytes = NameBytes::kText);

// `text` between single quotes, as a POSIX shell takes it back: a quote inside as '\''.
// For a command that a message gives to be pasted.
std::string shell_quoted(std::string_view text);

}  // namespace corvane

#endif  // CORVANE_BASE_QUOTED_NAME_H_
