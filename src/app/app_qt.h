// The main window on Qt 6: widgets for the cells AppCore describes, the menu bar, the
// application-wide Control+q, the poll timer and the message boxes. The window keeps its
// size fitted to its contents and cannot be resized by the operator.
#ifndef CORVANE_APP_APP_QT_H_
#define CORVANE_APP_APP_QT_H_

#include <QMainWindow>
#include <functional>
#include <map>
#include <string>

#include "app/app_core.h"
#include "app/elided_label_qt.h"

class QGridLayout;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPushButton;

namespace corvane {

class App : public QMainWindow, public AppCore {
  Q_OBJECT

 public:
  // Builds the window and runs the first poll; does not show the window. When that poll
  // fails, exit_status() is set on return and the window should never be shown.
  App(Settings app_config, Emulator& emulator, PollCallback poll, UpdateCallback update);

  // Runs the application's event loop until the window ends it; returns the exit status.
  int run();

  // A new menu bar from AppCore::menus(); the window attaches one at construction.
  QMenuBar* menu();

  // The inner frame's grid. A cell with outer spacing sits in a wrapper widget whose
  // contents margins are that spacing.
  QGridLayout* grid() const { return grid_; }
  // The status bar's label, which shows outcome_line() cut to the window's width.
  ElidedLabel* outcome_label() const { return outcome_; }

 protected:
  void schedule(int milliseconds, std::function<void()> task) override;
  void field_changed(const std::string& key, const std::string& value) override;
  void show_error(const std::string& title, const std::string& text) override;
  void show_info(const std::string& title, const std::string& text) override;
  void leave_event_loop(int status) override;
  void outcome_changed(const std::string& line) override;

  // Closing by the window manager ends the program like "Exit".
  void closeEvent(QCloseEvent* event) override;

 private:
  // The constructor's steps, in this order.
  void create_icon();
  void create_menu();    // the menu bar, kept inside the window
  void create_rows();    // the grid of AppCore's cells, in tab order
  void create_status();  // the status bar's label for outcome_line()

  // The widget of `cell`, in the grid's frame; each kind with inputs or a value of its
  // own from a builder of its own, which also files it under its key or port.
  QWidget* make_widget(const Cell& cell);
  QLineEdit* make_entry(const Cell& cell);
  QPushButton* make_button(const Cell& cell);
  QLabel* make_value(const Cell& cell);
  // Shows `value` in the status value `label`, elided to kValueWidth with the whole
  // text in its tooltip.
  static void show_value(QLabel* label, const std::string& value);
  // The parent for message boxes: the window once it is on screen.
  QWidget* box_parent();

  QGridLayout* grid_ = nullptr;                // owned by the inner frame
  std::map<std::string, QLineEdit*> entries_;  // by key; owned by the frame
  std::map<std::string, QLabel*> values_;      // by key; owned by the frame
  std::map<int, QLabel*> name_labels_;         // by port; owned by the frame
  ElidedLabel* outcome_ = nullptr;             // owned by the status bar
};

}  // namespace corvane

#endif  // CORVANE_APP_APP_QT_H_
