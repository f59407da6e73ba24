// The driver's view of Qt 6: owns the QApplication for the whole run. The program takes
// no command-line options, so Qt sees only the program name.
#ifndef CORVANE_APP_FRONT_END_QT_H_
#define CORVANE_APP_FRONT_END_QT_H_

#include <QApplication>
#include <string>

#include "app/front_end.h"

namespace corvane {

class QtFrontEnd : public FrontEnd {
 public:
  QtFrontEnd();
  QtFrontEnd(const QtFrontEnd&) = delete;
  QtFrontEnd& operator=(const QtFrontEnd&) = delete;

  // Works before any window exists (the configuration error).
  void show_error(const std::string& title, const std::string& text) override;
  int run_window(Settings app_config, Emulator& emulator, AppCore::PollCallback poll,
                 AppCore::UpdateCallback update) override;

 private:
  // QApplication keeps references to these: they must outlive it.
  int argc_ = 1;
  char name_[8] = "corvane";
  char* argv_[2] = {name_, nullptr};
  QApplication application_;
};

}  // namespace corvane

#endif  // CORVANE_APP_FRONT_END_QT_H_
