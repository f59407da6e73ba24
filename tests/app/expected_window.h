// The main window as every front end must build it, written once: the inner frame's grid,
// the first texts of the observable values, the menu bar and what a press says. The tests of
// AppCore and of each toolkit's window check against these tables.
#ifndef CORVANE_TESTS_APP_EXPECTED_WINDOW_H_
#define CORVANE_TESTS_APP_EXPECTED_WINDOW_H_

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/app_core.h"

namespace corvane::testing {

inline constexpr const char* kExpectedTitle = "Corvane (Beta)";

// Outer spacing of a cell, in pixels.
struct Padding {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// One widget of the grid. Every widget fills its cell (all spanned columns) less its
// padding.
struct ExpectedCell {
  Cell::Kind kind;
  int row;
  int column;
  int span;
  std::string text;  // what a label or button shows; for an entry or a value label the key
                     // of the observable value it is bound to
  int port;          // the cells of a player row: its player port; -1 otherwise
  Padding padding;
  bool anchor_left;  // the text sits at the left (value labels); other labels centre it
};

// The inner frame: its grid size, its inner margin on all sides, and the one column and
// the one row that take any extra space.
struct ExpectedFrame {
  int rows;
  int columns;
  int margin;
  int stretch_column;
  int stretch_row;
};

// All cells, row by row, left to right: the order AppCore builds them in.
const std::vector<ExpectedCell>& expected_grid();
const ExpectedFrame& expected_frame();
// Key of each observable value -> its text before the first poll.
const std::map<std::string, std::string>& expected_first_texts();

enum class MenuAction { kQuit, kAbout };

struct ExpectedMenuItem {
  std::string label;
  std::size_t mnemonic;     // index of the underlined letter in `label`
  std::string accelerator;  // shown beside the item; empty for none
  MenuAction action;
};

// No menu has a tear-off entry.
struct ExpectedMenu {
  std::string label;
  std::size_t mnemonic;
  std::vector<ExpectedMenuItem> items;
};

const std::vector<ExpectedMenu>& expected_menus();

// `label` as Qt and Win32 write it, with "&" before the mnemonic letter: "E&xit".
std::string with_ampersand(const std::string& label, std::size_t mnemonic);

// One press of the third row's "Update Name" with "Zed Q" typed, against the stand-in
// emulator started with corvane.ini edited by `edit`, and what the status bar then says.
struct ExpectedPress {
  std::string situation;
  std::function<std::string(std::string)> edit;  // of the stand-in's corvane.ini
  bool switch_rom;    // the emulator loads another game between the poll and the press
  std::string typed;  // into the third row, as UTF-8
  std::string line;   // the status bar's line after the press, whole
  std::string tag;    // what tag entry 18 holds afterwards
};
const std::vector<ExpectedPress>& expected_presses();

}  // namespace corvane::testing

#endif  // CORVANE_TESTS_APP_EXPECTED_WINDOW_H_
