#include "progress_line.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

namespace corvane {
namespace {

// The progress line: only when asked and only after a second, redrawn in place and
// cleared at the end.
TEST(FindProgress, ShowsHowFarALongSearchHasComeAndClearsTheLine) {
  const auto long_ago = std::chrono::steady_clock::now() - std::chrono::seconds(2);
  std::ostringstream shown;
  { cli::ProgressLine(shown, "Searched", true, long_ago).update(1 << 20, 2 << 20); }
  EXPECT_EQ(shown.str(), "\r\x1b[KSearched 1.0 MiB of 2.0 MiB\r\x1b[K");

  std::ostringstream quiet;
  { cli::ProgressLine(quiet, "Searched", false, long_ago).update(1 << 20, 2 << 20); }
  { cli::ProgressLine(quiet, "Searched", true).update(1 << 20, 2 << 20); }
  EXPECT_EQ(quiet.str(), "") << "not asked for, or under a second";
}

}  // namespace
}  // namespace corvane
