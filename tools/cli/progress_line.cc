/*
 * Redraws one line in place: update() drops calls that come too early or too soon after the last
 * drawing, and the destructor erases the line only if one was drawn.
 */
#include "progress_line.h"

#include <cstdio>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "byte_count.h"

namespace corvane::cli {

bool stderr_is_terminal() {
#ifdef _WIN32
  return ::_isatty(::_fileno(stderr)) != 0;
#else
  return ::isatty(STDERR_FILENO) != 0;
#endif
}

ProgressLine::ProgressLine(std::ostream& err, const char* label, bool enabled,
                           std::chrono::steady_clock::time_point started)
    : err_(err), label_(label), enabled_(enabled), started_(started) {}

ProgressLine::~ProgressLine() {
  // Erases the line (carriage return, then "erase to end of line").
  if (shown_) err_ << "\r\x1b[K" << std::flush;
}

void ProgressLine::update(std::uint64_t done, std::uint64_t total) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  // After a drawing at 1.00 s, a call at 1.05 s is dropped and one at 1.10 s draws.
  if (now - started_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(100)) {
    return;
  }
  last_ = now;
  shown_ = true;
  // Erasing first keeps the tail of a longer text from showing behind a shorter one.
  err_ << "\r\x1b[K" << label_ << " " << byte_count(done) << " of " << byte_count(total)
       << std::flush;
}

}  // namespace corvane::cli
