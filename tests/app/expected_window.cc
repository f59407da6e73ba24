/*
 * Keeps the reference tables as function-local statics, built on the first call and handed out by
 * const reference, so all callers share one copy that stays valid. The tables depend on each
 * other: the text of an entry or value cell in the grid is a key of the first texts, and the
 * frame's size must match the grid's rows and columns. The press table also carries functions that
 * turn a working configuration into the one each case needs.
 */
#include "expected_window.h"

namespace corvane::testing {

using Kind = Cell::Kind;

const std::vector<ExpectedCell>& expected_grid() {
  // Player rows lie at port + 2, so port 3 is row 5. "Player 1" stands twice in its row: as the
  // label's shown text and as the entry's key. Value labels span columns 1 and 2, since the status
  // rows have no button.
  static const std::vector<ExpectedCell> grid = {
      {Kind::kHeading, 0, 0, 3, "Player Names", -1, {}, false},
      {Kind::kSeparator, 1, 0, 3, "", -1, {.bottom = 8}, false},
      {Kind::kNameLabel, 2, 0, 1, "Player 1", 0, {}, false},
      {Kind::kEntry, 2, 1, 1, "Player 1", 0, {.left = 8, .right = 8}, false},
      {Kind::kButton, 2, 2, 1, "Update Name", 0, {}, false},
      {Kind::kNameLabel, 3, 0, 1, "Player 2", 1, {}, false},
      {Kind::kEntry, 3, 1, 1, "Player 2", 1, {.left = 8, .right = 8}, false},
      {Kind::kButton, 3, 2, 1, "Update Name", 1, {}, false},
      {Kind::kNameLabel, 4, 0, 1, "Player 3", 2, {}, false},
      {Kind::kEntry, 4, 1, 1, "Player 3", 2, {.left = 8, .right = 8}, false},
      {Kind::kButton, 4, 2, 1, "Update Name", 2, {}, false},
      {Kind::kNameLabel, 5, 0, 1, "Player 4", 3, {}, false},
      {Kind::kEntry, 5, 1, 1, "Player 4", 3, {.left = 8, .right = 8}, false},
      {Kind::kButton, 5, 2, 1, "Update Name", 3, {}, false},
      {Kind::kHeading, 6, 0, 3, "Status", -1, {.top = 24}, false},
      {Kind::kSeparator, 7, 0, 3, "", -1, {.bottom = 8}, false},
      {Kind::kStatusLabel, 8, 0, 1, "Emulator", -1, {}, false},
      {Kind::kValue, 8, 1, 2, "Emulator", -1, {.left = 8}, true},
      {Kind::kStatusLabel, 9, 0, 1, "Game ROM", -1, {}, false},
      {Kind::kValue, 9, 1, 2, "Game ROM", -1, {.left = 8}, true},
  };
  return grid;
}

const ExpectedFrame& expected_frame() {
  // The grid's last row is 8 + 1 = 9 and its widest span is 3, hence 10 rows and 3 columns; adding
  // a row there means changing this too.
  static const ExpectedFrame frame{
      .rows = 10, .columns = 3, .margin = 8, .stretch_column = 0, .stretch_row = 0};
  return frame;
}

const std::map<std::string, std::string>& expected_first_texts() {
  // One key for each entry and value cell of the grid, spelled the same.
  static const std::map<std::string, std::string> texts = {
      {"Player 1", ""}, {"Player 2", ""},          {"Player 3", ""},
      {"Player 4", ""}, {"Emulator", "Not Found"}, {"Game ROM", "Unknown"}};
  return texts;
}

const std::vector<ExpectedMenu>& expected_menus() {
  static const std::vector<ExpectedMenu> menus = {
      {"File", 0, {{"Exit", 1, "Ctrl+Q", MenuAction::kQuit}}},
      {"Help", 0, {{"About", 0, "", MenuAction::kAbout}}},
  };
  return menus;
}

// with_ampersand("Exit", 1) joins "E", "&" and "xit". An index beyond the end of the label makes
// substr throw std::out_of_range.
std::string with_ampersand(const std::string& label, std::size_t mnemonic) {
  return label.substr(0, mnemonic) + "&" + label.substr(mnemonic);
}

const std::vector<ExpectedPress>& expected_presses() {
  // `ini` with the line of option `key` set to `value`.
  static const auto with_option = [](std::string ini, const std::string& key,
                                     const std::string& value) {
    // The leading newline keeps `key` from matching the end of a longer option name, and + 1 steps
    // past it. The option must be present and not on the first line. The replacement stops before
    // the next newline, so the following line stays separate.
    const std::size_t at = ini.find("\n" + key + " = ") + 1;
    return ini.replace(at, ini.find('\n', at) - at, key + " = " + value);
  };
  // Each `edit` gets its own copy of the text, so no case affects the next. with_option is static
  // so that the lambda using it needs no capture. In the refused cases the tag stays empty; the
  // cleared name also ends empty, and only its line tells them apart.
  static const std::vector<ExpectedPress> presses = {
      {"a real write", [](std::string ini) { return ini; }, false, "Zed Q",
       "Player 3: name written.", "Zed Q"},
      // The box holds the first 20 characters, so the write need not cut the name.
      {"a name the game holds in another form", [](std::string ini) { return ini; }, false,
       "Zo\xC3\xAB the Great Long Name",
       "Player 3: name written as \"Zo? the Great Long N\" (ASCII only).", "Zo? the Great Long N"},
      {"an empty name", [](std::string ini) { return ini; }, false, "", "Player 3: tag cleared.",
       ""},
      {"no supported ROM",
       [](std::string ini) {
         const std::string listed = "[0A1B2C3D-00FF00FF]";
         // Changes only the second half of the section name, so the pair the message asks for is
         // no longer listed. If the section is not in the text, replace throws std::out_of_range
         // instead of leaving the case untested.
         return ini.replace(ini.find(listed), listed.size(), "[0A1B2C3D-00000000]");
       },
       false, "Zed Q",
       "Player 3: not written: no supported ROM. Add a section [0A1B2C3D-00FF00FF] with its "
       "tags to corvane.ini (corvane-cli find finds them).",
       ""},
      {"the game changed", [](std::string ini) { return ini; }, true, "Zed Q",
       "Player 3: not written: the game changed since the last check. Try again.", ""},
      {"a base that is no number",
       [](std::string ini) { return with_option(std::move(ini), "base", "0x71b8 ; pointer"); },
       false, "Zed Q", "Player 3: not written: `base` is not a number ('0x71b8 ; pointer').", ""},
  };
  return presses;
}

}  // namespace corvane::testing
