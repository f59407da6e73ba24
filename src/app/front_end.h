// What the driver needs of a GUI toolkit.
#ifndef CORVANE_APP_FRONT_END_H_
#define CORVANE_APP_FRONT_END_H_

#include <string>
#include <utility>

#include "app/app_core.h"

namespace corvane {

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  // A modal error box; returns when the operator has closed it.
  virtual void show_error(const std::string& title, const std::string& text) = 0;
  // Builds the window, which runs the first poll; shows it and runs the event loop unless
  // that poll has already ended the program. Returns the exit status. The window is gone
  // once this returns or throws; throws what building the window or its loop throws.
  virtual int run_window(Settings app_config, Emulator& emulator, AppCore::PollCallback poll,
                         AppCore::UpdateCallback update) = 0;
};

// The one sequence behind every toolkit's run_window, for its window type `Window`: an
// AppCore with the AppCore constructor's arguments, show() and run(), where run() runs the
// event loop and returns the exit status.
template <typename Window>
int run_window_of(Settings app_config, Emulator& emulator, AppCore::PollCallback poll,
                  AppCore::UpdateCallback update) {
  Window window(std::move(app_config), emulator, std::move(poll), std::move(update));
  // A failed first poll: the window is never shown and the loop never runs, because a
  // toolkit may ignore a request to leave a loop that was not running yet.
  if (const auto status = window.exit_status()) return *status;
  window.show();
  return window.run();
}

}  // namespace corvane

#endif  // CORVANE_APP_FRONT_END_H_
