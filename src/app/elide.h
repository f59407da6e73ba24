// Cutting a long text to a width, for the window's status values: a name may be
// megabytes long, and the window must still fit on the screen.
#ifndef CORVANE_APP_ELIDE_H_
#define CORVANE_APP_ELIDE_H_

#include <functional>
#include <string>
#include <string_view>

namespace corvane {

// The width a front end's font gives a UTF-8 text, in pixels.
using TextWidth = std::function<int(std::string_view text)>;

// `text` when it measures at most `max_width` and has at most `max_width` characters (a
// text that long is elided without measuring it whole, which could take seconds); else
// its longest start, cut between UTF-8 characters, that measures at most `max_width`
// with "…" after it, followed by "…".
std::string elide(const std::string& text, int max_width, const TextWidth& width_of);

}  // namespace corvane

#endif  // CORVANE_APP_ELIDE_H_
