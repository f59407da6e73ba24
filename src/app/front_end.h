// What the driver needs of a GUI toolkit.
#ifndef CORVANE_APP_FRONT_END_H_
#define CORVANE_APP_FRONT_END_H_

#include <memory>
#include <string>

#include "app/app_core.h"

namespace corvane {

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  // A modal error box; returns when the operator has closed it.
  virtual void show_error(const std::string& title, const std::string& text) = 0;
  // Builds the window (which runs the first poll) and shows it.
  virtual std::unique_ptr<AppCore> make_app(Settings app_config, Emulator& emulator,
                                            AppCore::PollCallback poll,
                                            AppCore::UpdateCallback update) = 0;
  // Runs the event loop until the window ends it; returns the exit status.
  virtual int run(AppCore& app) = 0;
};

}  // namespace corvane

#endif  // CORVANE_APP_FRONT_END_H_
