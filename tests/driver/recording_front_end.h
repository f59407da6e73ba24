// A window for the driver's tests that only records what it is told, and a
// configuration file placed beside the test program.
#ifndef CORVANE_TESTS_DRIVER_RECORDING_FRONT_END_H_
#define CORVANE_TESTS_DRIVER_RECORDING_FRONT_END_H_

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/app_core.h"
#include "app/front_end.h"
#include "base/exe_dir.h"
#include "emulator/emulator.h"
#include "file_beside_program.h"

namespace corvane::driver_test {

class RecordingApp : public AppCore {
 public:
  RecordingApp(Settings config, Emulator& emu, PollCallback poll, UpdateCallback update)
      : AppCore(std::move(config), emu, std::move(poll), std::move(update)) {
    build_rows();
  }
  std::vector<std::string> errors;
  int left_with = -1;

 protected:
  void schedule(int, std::function<void()>) override {}
  void field_changed(const std::string&, const std::string&) override {}
  void show_error(const std::string& title, const std::string& text) override {
    errors.push_back(title + "|" + text);
  }
  void show_info(const std::string&, const std::string&) override {}
  void leave_event_loop(int status) override { left_with = status; }
  void outcome_changed(const std::string&) override {}
};

// main() destroys the window before it returns, so what the test checks of the window is
// copied here while it lives.
class RecordingFrontEnd : public FrontEnd {
 public:
  std::vector<std::string> errors;
  bool made_app = false;
  std::vector<std::string> first_poll_errors;  // shown by the window during its first poll
  bool ran = false;

  void show_error(const std::string& title, const std::string& text) override {
    errors.push_back(title + "|" + text);
  }
  int run_window(Settings app_config, Emulator& emulator, AppCore::PollCallback poll,
                 AppCore::UpdateCallback update) override {
    RecordingApp app(std::move(app_config), emulator, std::move(poll), std::move(update));
    made_app = true;
    app.poll_loop(AppCore::kPollMilliseconds);
    first_poll_errors = app.errors;
    if (const auto status = app.exit_status()) return *status;
    ran = true;
    return 0;
  }
};

using testing::FileBesideProgram;

}  // namespace corvane::driver_test

#endif  // CORVANE_TESTS_DRIVER_RECORDING_FRONT_END_H_
