// The main window on Win32: standard controls for the cells AppCore describes, laid out
// from the system message font at the window's DPI, the menu bar with its accelerator,
// the status bar, the poll timer and the message boxes. The window keeps its size fitted to its
// contents and cannot be resized by the operator.
#ifndef CORVANE_APP_APP_WIN_H_
#define CORVANE_APP_APP_WIN_H_

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "app/app_core.h"
#include "base/wide_text_win.h"

namespace corvane {

class App : public AppCore {
 public:
  // Builds the window (hidden) and runs the first poll. When that poll fails,
  // exit_status() is set on return and the window should never be shown. Throws
  // Failure kWindowRefused when Windows refuses the window or one of its parts.
  App(Settings app_config, Emulator& emulator, PollCallback poll, UpdateCallback update);
  ~App() override;

  // Shows the window with the keyboard focus in the first name entry.
  void show();

  // The message loop's filter, for every message of the thread: the accelerators, then
  // the dialog keys (Tab, Shift+Tab, Return and Space on buttons, Return in a name box).
  // True when it has
  // handled `message`, which must then not be translated or dispatched.
  bool filter_message(MSG& message);

  // Runs the message loop until the program ends; returns the exit status.
  int run();

  HWND window() const { return window_.get(); }
  // The controls, one per cell of build_rows(), in the same order.
  const std::vector<HWND>& controls() const { return controls_; }
  // The common-controls status bar below them, which shows outcome_line() cut to the
  // window's width.
  HWND status_bar() const { return status_bar_; }
  // The tooltip control that shows a status value or the status bar's line whole where it
  // is elided, and on each name box why it takes at most kNameLength characters.
  HWND tooltip() const { return tooltip_; }

  // A new menu bar from AppCore::menus(); the window attaches one at construction.
  HMENU menu();

 protected:
  void schedule(int milliseconds, std::function<void()> task) override;
  void field_changed(const std::string& key, const std::string& value) override;
  void show_error(const std::string& title, const std::string& text) override;
  void show_info(const std::string& title, const std::string& text) override;
  void leave_event_loop(int status) override;
  void outcome_changed(const std::string& line) override;
  // To the debugger's output: a window program has no stderr.
  void report_failure(const std::string& line) override;

 private:
  struct WindowDeleter {
    void operator()(HWND window) const { DestroyWindow(window); }
  };
  struct FontDeleter {
    void operator()(HFONT font) const { DeleteObject(font); }
  };
  struct AcceleratorDeleter {
    void operator()(HACCEL table) const { DestroyAcceleratorTable(table); }
  };
  using WindowHandle = std::unique_ptr<std::remove_pointer_t<HWND>, WindowDeleter>;
  using FontHandle = std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter>;
  using AcceleratorHandle = std::unique_ptr<std::remove_pointer_t<HACCEL>, AcceleratorDeleter>;

  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
  // The steps of construction, in order; each throws as the constructor does when
  // Windows refuses its part.
  void create_window();
  void create_accelerators();
  void create_controls();
  void create_status_bar();
  void create_tooltips();
  // Registers `control` with the tooltip, showing `text` over it.
  void add_tool(HWND control, const std::wstring& text);
  // The messages handle() passes on. run_task: the task scheduled on `timer`, once.
  // move_focus: as WM_NEXTDLGCTL asks. default_button: DM_GETDEFID's answer for the
  // focused control. change_dpi: fonts and layout anew for `dpi`, the window moved to
  // where Windows suggests.
  void run_task(UINT_PTR timer);
  void move_focus(WPARAM wparam, LPARAM lparam);
  LRESULT default_button() const;
  void change_dpi(UINT dpi, const RECT& suggested);
  void command(int id, int notification);
  void make_control(const Cell& cell, int id);
  // The message font at the current DPI, given to every control.
  void use_message_font();
  // Shows `value` in the status value `label`, elided to kValueWidth at the window's
  // DPI, with the whole text as the label's tooltip (none when it fits).
  void show_value(HWND label, const std::string& value);
  // Places the controls for their current texts and fits the window around them.
  void lay_out();
  // Shows outcome_line() in the status bar, elided to its width, with the whole line as
  // the bar's tooltip (none when it fits).
  void show_outcome();
  // `text` elided to `width` in the message font, `control`'s tooltip set to the whole
  // text where it is cut (none where it fits). Returns what the control should show.
  std::string elide_with_tooltip(HWND control, const std::string& text, int width);
  HWND box_parent() const;

  std::vector<Cell> cells_;
  std::vector<HWND> controls_;                       // owned by the window
  HWND status_bar_ = nullptr;                        // owned by the window
  HWND tooltip_ = nullptr;                           // owned by the window
  std::map<std::string, HWND> entries_;              // by key
  std::map<std::string, HWND> values_;               // by key
  std::map<int, void (AppCore::*)()> menu_actions_;  // by command id
  std::map<UINT_PTR, std::function<void()>> tasks_;  // by timer id
  UINT_PTR next_timer_ = 1;
  UINT dpi_ = 96;
  HWND focus_ = nullptr;  // the control that gets the focus when the window does
  bool loop_running_ = false;
  FontHandle font_;
  AcceleratorHandle accelerators_;
  WindowHandle window_;  // last: destroyed first, while the font still exists
};

}  // namespace corvane

#endif  // CORVANE_APP_APP_WIN_H_
