// A line on standard error that shows how far a long job has come, redrawn in place.
#ifndef CORVANE_TOOLS_CLI_PROGRESS_LINE_H_
#define CORVANE_TOOLS_CLI_PROGRESS_LINE_H_

#include <chrono>
#include <cstdint>
#include <ostream>

namespace corvane::cli {

// True when standard error is a terminal, where a line redrawn in place makes sense.
bool stderr_is_terminal();

// Shows "<label> <done> of <total>" on `err` once the job, started at `started`, has run
// for a second, at most ten times a second; the line is cleared when the object goes.
// Shows nothing when not `enabled`.
class ProgressLine {
 public:
  ProgressLine(std::ostream& err, const char* label, bool enabled,
               std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now());
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void update(std::uint64_t done, std::uint64_t total);

 private:
  std::ostream& err_;
  const char* label_;
  bool enabled_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point started_;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace corvane::cli

#endif  // CORVANE_TOOLS_CLI_PROGRESS_LINE_H_
