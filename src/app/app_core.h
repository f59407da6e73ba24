// What the main window does, apart from any toolkit: its grid of rows, its observable
// text values, poll scheduling, update routing and the About text. A front end (Qt,
// Win32) derives its window from AppCore and only makes widgets.
#ifndef CORVANE_APP_APP_CORE_H_
#define CORVANE_APP_APP_CORE_H_

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/settings.h"

namespace corvane {

class Emulator;

// One widget of the inner frame's grid. Padding is outer spacing in pixels.
struct Cell {
  enum class Kind { kHeading, kSeparator, kNameLabel, kEntry, kButton, kStatusLabel, kValue };
  Kind kind;
  int row = 0;
  int column = 0;
  int column_span = 1;
  std::string text{};  // label or button text; for kEntry and kValue the variable's key
  int port = -1;       // kEntry and kButton: the player port of the row
  int pad_left = 0;
  int pad_right = 0;
  int pad_top = 0;
  int pad_bottom = 0;
  bool anchor_left = false;  // kValue: text anchored to the left; other labels centred
  // kButton: the name a screen reader gives it, which tells the four buttons apart.
  std::string accessible_name{};
  // kEntry: the tooltip, which says why a name box takes no more than kNameLength.
  std::string tooltip{};
};

class AppCore;

// One menu item. `mnemonic` is the index of the underlined letter of `label`. The
// accelerator is shown beside the item and is also its key binding on every widget of
// the application; empty for none.
struct MenuItem {
  std::string label;
  std::size_t mnemonic = 0;
  std::string accelerator{};
  void (AppCore::*action)() = nullptr;
};

// One menu of the menu bar; no menu has a tear-off entry.
struct Menu {
  std::string label;
  std::size_t mnemonic = 0;
  std::vector<MenuItem> items{};
};

class AppCore {
 public:
  using PollCallback = std::function<void(AppCore&, Emulator&)>;
  // Returns what the update did, in words that follow "Player N: " ("name written.").
  using UpdateCallback = std::function<std::string(Emulator&, int, const std::string&)>;

  static constexpr int PORTS = 4;
  static constexpr const char* TITLE = "Corvane (Beta)";
  static constexpr int UNIT = 8;
  static const std::array<std::pair<const char*, const char*>, 2> STATUS;
  static constexpr int kPollMilliseconds = 1000;
  // The widest a status value is shown, in pixels at 96 dpi, so that the window stays on
  // a 1,280 px screen: a longer value is elided with "…" and shown whole in a tooltip.
  static constexpr int kValueWidth = 100 * UNIT;
  // The most characters a name box holds: what the game keeps of a name.
  static constexpr std::size_t kNameLength = 20;
  static constexpr const char* kNameTip =
      "At most 20 characters: the game keeps 20 characters of plain ASCII and shows any "
      "other character as ?.";
  // The status bar's line once a poll has found another emulator process than the last.
  static constexpr const char* kEmulatorAnew =
      "A new emulator process was found: send the names again.";

  // `text` cut as a write cuts a name: its first kNameLength characters (UTF-8 code
  // points). A name box holds what this gives, so a longer pasted text shows as it would
  // be stored.
  static std::string fit_name(const std::string& text);

  AppCore(Settings app_config, Emulator& emulator, PollCallback poll, UpdateCallback update);
  virtual ~AppCore();
  AppCore(const AppCore&) = delete;
  AppCore& operator=(const AppCore&) = delete;

  Settings app_config;
  PollCallback poll_callback;
  Emulator* emulator;  // not owned
  UpdateCallback update_callback;
  int row_index = 0;
  std::map<std::string, std::string> variables;

  // Grid builders: each creates its variables, advances row_index and returns its cells.
  std::vector<Cell> header(const std::string& key);
  std::vector<Cell> header(const std::string& key, int row);
  std::vector<Cell> editor(int port, const std::string& key);
  std::vector<Cell> editor(int port, const std::string& key, int row);
  std::vector<Cell> status(const std::string& key, const std::string& value = "");
  std::vector<Cell> status(const std::string& key, const std::string& value, int row);
  // All rows of the window in construction order.
  std::vector<Cell> build_rows();

  // The menu bar: "File" with "Exit" (Ctrl+Q), "Help" with "About".
  static std::vector<Menu> menus();

  // Observable values. set_field tells the front end so widgets update at once; a value
  // equal to the one held changes nothing and is not passed on.
  // Both throw std::out_of_range for a key that build_rows() did not create.
  void set_field(const std::string& key, const std::string& value);
  std::string get_field(const std::string& key) const;
  std::string get_config(const std::string& key) const;

  // Calls update_callback with the emulator, `port` and `name`; returns what it did.
  std::string update_port(int port, const std::string& name);
  // The "Update Name" button of `port`, and Return in its name box: sends the row's
  // current text and shows what that did in the status bar, "Player N: " and the
  // update's words. A failure escaping the update is shown there as "not written: " and
  // its text, is also reported through report_failure(), and the window keeps running.
  void press_update(int port);
  // The status bar's line: what the last press did; empty before the first. Polls leave
  // it alone.
  const std::string& outcome_line() const { return outcome_line_; }

  // A poll found another emulator process than the one before it (or one after none): the
  // names sent earlier are gone with the old process, so a line about the last press
  // gives way to kEmulatorAnew. Nothing changes when no press has been made.
  void emulator_found_anew();

  // Schedules the next run after `frequency` ms, then polls. Does nothing once the
  // program is ending (exit_status() set), so a failing poll is never repeated.
  void poll_loop(int frequency);

  // Leaves the event loop with status 0, unless a failure has already set status 1.
  void quit_app();
  void about_app();
  static std::string about_text();

  // Shows `text` in a modal error box titled "Corvane", then ends the program with
  // status 1 (before the event loop starts, when called from the first poll). The status
  // is set before the box opens, so polls that fall due while it is shown do not run.
  void fail(const std::string& text);

  // Set once the program should end: the status it ends with.
  std::optional<int> exit_status() const { return exit_status_; }

 protected:
  // Runs `task` once on the event loop after `milliseconds`, never after the window is gone.
  virtual void schedule(int milliseconds, std::function<void()> task) = 0;
  // `key` now holds `value`: the widgets bound to it show it.
  virtual void field_changed(const std::string& key, const std::string& value) = 0;
  // Modal message boxes; each returns when the operator has closed it.
  virtual void show_error(const std::string& title, const std::string& text) = 0;
  virtual void show_info(const std::string& title, const std::string& text) = 0;
  // Ends the event loop with `status`; harmless when the loop is not running yet (the
  // window then is never shown and its loop never runs).
  virtual void leave_event_loop(int status) = 0;
  // The status bar now reads `line`.
  virtual void outcome_changed(const std::string& line) = 0;
  // One line about a failed event handler, where the platform keeps such reports:
  // stderr by default.
  virtual void report_failure(const std::string& line);

 private:
  std::optional<int> exit_status_;
  std::string outcome_line_;
};

}  // namespace corvane

#endif  // CORVANE_APP_APP_CORE_H_
