// The driver's view of Win32: the common controls set up for the whole run.
#ifndef CORVANE_APP_FRONT_END_WIN_H_
#define CORVANE_APP_FRONT_END_WIN_H_

#include <string>

#include "app/front_end.h"

namespace corvane {

class Win32FrontEnd : public FrontEnd {
 public:
  Win32FrontEnd();

  // A box with no owner window; works before any window exists (the configuration error).
  void show_error(const std::string& title, const std::string& text) override;
  int run_window(Settings app_config, Emulator& emulator, AppCore::PollCallback poll,
                 AppCore::UpdateCallback update) override;
};

}  // namespace corvane

#endif  // CORVANE_APP_FRONT_END_WIN_H_
