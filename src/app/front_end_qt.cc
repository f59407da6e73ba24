#include "app/front_end_qt.h"

#include <QMessageBox>

#include "app/app_qt.h"

namespace corvane {

QtFrontEnd::QtFrontEnd() : application_(argc_, argv_) {}

void QtFrontEnd::show_error(const std::string& title, const std::string& text) {
  QMessageBox::critical(nullptr, QString::fromStdString(title), QString::fromStdString(text));
}

std::unique_ptr<AppCore> QtFrontEnd::make_app(Settings app_config, Emulator& emulator,
                                              AppCore::PollCallback poll,
                                              AppCore::UpdateCallback update) {
  auto app =
      std::make_unique<App>(std::move(app_config), emulator, std::move(poll), std::move(update));
  if (!app->exit_status()) app->show();
  return app;
}

int QtFrontEnd::run(AppCore& app) {
  // Qt ignores a request to leave a loop that is not running, so an end decided before
  // the loop starts (a failed first poll) is read here.
  if (const auto status = app.exit_status()) return *status;
  const int status = QApplication::exec();
  return app.exit_status().value_or(status);
}

}  // namespace corvane
