#include "app/app_core.h"

#include <cstdio>
#include <exception>
#include <stdexcept>

#include "base/utf8.h"
#include "config/messages.h"

namespace corvane {

const std::array<std::pair<const char*, const char*>, 2> AppCore::STATUS = {{
    {"Emulator", "Not Found"},
    {"Game ROM", "Unknown"},
}};

namespace {

// A report must stay on one line even when an exception's text does not.
std::string one_line(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

}  // namespace

AppCore::AppCore(Settings config, Emulator& emu, PollCallback poll, UpdateCallback update)
    : app_config(std::move(config)),
      poll_callback(std::move(poll)),
      emulator(&emu),
      update_callback(std::move(update)) {}

AppCore::~AppCore() = default;

std::vector<Cell> AppCore::header(const std::string& key) { return header(key, row_index); }

std::vector<Cell> AppCore::header(const std::string& key, int row) {
  row_index = row + 2;
  return {
      {.kind = Cell::Kind::kHeading,
       .row = row,
       .column_span = 3,
       .text = key,
       .pad_top = row == 0 ? 0 : 3 * UNIT},
      {.kind = Cell::Kind::kSeparator, .row = row + 1, .column_span = 3, .pad_bottom = UNIT},
  };
}

std::vector<Cell> AppCore::editor(int port, const std::string& key) {
  return editor(port, key, row_index);
}

std::vector<Cell> AppCore::editor(int port, const std::string& key, int row) {
  variables[key] = "";
  row_index = row + 1;
  return {
      {.kind = Cell::Kind::kNameLabel, .row = row, .text = key, .port = port},
      {.kind = Cell::Kind::kEntry,
       .row = row,
       .column = 1,
       .text = key,
       .port = port,
       .pad_left = UNIT,
       .pad_right = UNIT,
       .tooltip = kNameTip},
      {.kind = Cell::Kind::kButton,
       .row = row,
       .column = 2,
       .text = "Update Name",
       .port = port,
       .accessible_name = "Update Name, " + key},
  };
}

std::vector<Cell> AppCore::status(const std::string& key, const std::string& value) {
  return status(key, value, row_index);
}

std::vector<Cell> AppCore::status(const std::string& key, const std::string& value, int row) {
  variables[key] = value;
  row_index = row + 1;
  return {
      {.kind = Cell::Kind::kStatusLabel, .row = row, .text = key},
      {.kind = Cell::Kind::kValue,
       .row = row,
       .column = 1,
       .column_span = 2,
       .text = key,
       .pad_left = UNIT,
       .anchor_left = true},
  };
}

std::vector<Cell> AppCore::build_rows() {
  std::vector<Cell> cells;
  const auto add = [&cells](std::vector<Cell> more) {
    cells.insert(cells.end(), more.begin(), more.end());
  };
  add(header("Player Names"));
  for (int port = 0; port < PORTS; ++port) {
    add(editor(port, "Player " + std::to_string(port + 1)));
  }
  add(header("Status"));
  for (const auto& [key, value] : STATUS) add(status(key, value));
  return cells;
}

std::vector<Menu> AppCore::menus() {
  return {
      {.label = "File",
       .mnemonic = 0,
       .items = {{.label = "Exit",
                  .mnemonic = 1,
                  .accelerator = "Ctrl+Q",
                  .action = &AppCore::quit_app}}},
      {.label = "Help",
       .mnemonic = 0,
       .items = {{.label = "About", .mnemonic = 0, .action = &AppCore::about_app}}},
  };
}

void AppCore::set_field(const std::string& key, const std::string& value) {
  std::string& held = variables.at(key);
  // The widgets show it already: each poll sets both status rows, mostly to what they
  // hold, and a front end would lay out or repaint for nothing.
  if (held == value) return;
  held = value;
  field_changed(key, value);
}

std::string AppCore::get_field(const std::string& key) const { return variables.at(key); }

std::string AppCore::get_config(const std::string& key) const {
  const auto found = app_config.find(key);
  return found == app_config.end() ? std::string() : found->second;
}

std::string AppCore::update_port(int port, const std::string& name) {
  return update_callback(*emulator, port, name);
}

void AppCore::press_update(int port) {
  // Runs inside a toolkit event handler: nothing may escape into the event loop. A
  // failed update is told in the status bar, where the operator looks after a press, and
  // reported the way a failed handler is; the window goes on.
  const std::string key = "Player " + std::to_string(port + 1);
  std::string said;
  try {
    said = update_port(port, get_field(key));
  } catch (const std::exception& error) {
    said = "not written: " + one_line(error.what());
    report_failure("Corvane: Update Name for " + key + " failed: " + one_line(error.what()));
  } catch (...) {
    said = "not written: the update failed.";
    report_failure("Corvane: Update Name for " + key + " failed");
  }
  // Set even when it reads as before: the toolkit then still tells a screen reader.
  outcome_line_ = key + ": " + one_line(said);
  outcome_changed(outcome_line_);
}

std::string AppCore::fit_name(const std::string& text) {
  // Counted as the write counts them, a byte that is no UTF-8 as one character.
  std::size_t at = 0;
  for (std::size_t kept = 0; at < text.size() && kept < kNameLength; ++kept) {
    at += utf8_char_length(text, at);
  }
  return text.substr(0, at);
}

void AppCore::emulator_found_anew() {
  if (outcome_line_.empty()) return;
  outcome_line_ = kEmulatorAnew;
  outcome_changed(outcome_line_);
}

void AppCore::report_failure(const std::string& line) {
  // C's stderr, not std::cerr: the window then never sets up the C++ streams at start.
  std::fprintf(stderr, "%s\n", line.c_str());
}

void AppCore::poll_loop(int frequency) {
  if (exit_status_) return;
  schedule(frequency, [this, frequency] { poll_loop(frequency); });
  poll_callback(*this, *emulator);
}

void AppCore::quit_app() {
  if (!exit_status_) exit_status_ = 0;
  leave_event_loop(*exit_status_);
}

void AppCore::about_app() { show_info(TITLE, about_text()); }

std::string AppCore::about_text() {
  return "This is an experimental tool for Quorrix 1.2.0+.\n"
         "\n"
         "This will only change the name of tags on your emulator.\n"
         "\n"
         "It's unknown if this causes desyncs. Your mileage may vary.\n"
         "\n"
         "Corvane " CORVANE_VERSION " \xC2\xB7 MIT licence";  // a middle dot, in UTF-8
}

void AppCore::fail(const std::string& text) {
  exit_status_ = 1;
  show_error(kErrorTitle, text);
  leave_event_loop(1);
}

}  // namespace corvane
