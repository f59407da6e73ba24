// For tests of the window program: a private X server (Xvfb) on a free display, and the
// xdotool steps a person would take on it. Needs Xvfb and xdotool in PATH.
#ifndef CORVANE_TESTS_APP_X_DISPLAY_H_
#define CORVANE_TESTS_APP_X_DISPLAY_H_

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "temp_dir.h"

namespace corvane::testing {

class XDisplay {
 public:
  // Starts Xvfb, which picks the display number itself. Throws std::runtime_error when
  // it does not come up within 10 seconds.
  XDisplay();

  // ":<number>"
  const std::string& name() const { return name_; }
  // Variables that point a child program at this display.
  std::vector<std::string> env() const { return {"DISPLAY=" + name_}; }

  // The id of a mapped window whose title matches the regular expression `title`, once
  // there is one; nullopt after `timeout`.
  std::optional<std::string> wait_for_window(const std::string& title,
                                             std::chrono::milliseconds timeout) const;
  // Gives `window` the keyboard focus, then presses `keys` (xdotool key names, such as
  // "ctrl+q" or "Return") one after another.
  void press(const std::string& window, const std::vector<std::string>& keys) const;
  // Gives `window` the keyboard focus, then types `text`.
  void type(const std::string& window, const std::string& text) const;

 private:
  std::string xdotool(std::vector<std::string> args) const;

  TempDir dir_;
  std::unique_ptr<ChildProcess> server_;
  std::string name_;
};

}  // namespace corvane::testing

#endif  // CORVANE_TESTS_APP_X_DISPLAY_H_
