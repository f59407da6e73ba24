/*
 * Shows error boxes through Qt and runs App through run_window_of. Both create widgets, which Qt
 * allows only once a QApplication exists, so the constructor builds it first.
 */
#include "app/front_end_qt.h"

#include <QMessageBox>

#include "app/app_qt.h"

namespace corvane {

QtFrontEnd::QtFrontEnd() : application_(argc_, argv_) {}

void QtFrontEnd::show_error(const std::string& title, const std::string& text) {
  QMessageBox::critical(nullptr, QString::fromStdString(title), QString::fromStdString(text));
}

int QtFrontEnd::run_window(Settings app_config, Emulator& emulator, AppCore::PollCallback poll,
                           AppCore::UpdateCallback update) {
  return run_window_of<App>(std::move(app_config), emulator, std::move(poll), std::move(update));
}

}  // namespace corvane
