// The Win32 window under Wine on a private X display, with recording poll and update
// operations and no emulator, and once with the driver's against the stand-in. Keys go through the
// window's own message-loop filter with the thread's keyboard state set as if the modifiers were
// held.
#include "app/app_win.h"

// After windows.h, which it needs.
#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cwchar>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/grid_layout.h"
#include "base/utf8.h"
#include "config/settings.h"
#include "driver.h"
#include "emulator/emulator.h"
#include "expected_window.h"
#include "private_name.h"
#include "standin.h"
#include "window_text_win.h"

namespace corvane {
namespace {

using testing::collect_text;
using testing::ExpectedCell;
using testing::text_of;
using testing::widen;

std::wstring class_of(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

// The thread's keyboard state as if exactly `keys` were held down.
void hold(std::initializer_list<int> keys) {
  BYTE state[256] = {};
  for (int key : keys) state[key] = 0x80;
  SetKeyboardState(state);
}

// Dispatches the thread's pending messages through the window's filter.
void pump(App& app) {
  MSG message{};
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != 0) {
    if (!app.filter_message(message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
}

// A key pressed and released on `target`, through the filter.
void press_key(App& app, HWND target, int key) {
  for (const UINT type : {WM_KEYDOWN, WM_KEYUP}) {
    MSG message{};
    message.hwnd = target;
    message.message = type;
    message.wParam = static_cast<WPARAM>(key);
    if (!app.filter_message(message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    pump(app);
  }
}

// Where close_about_box() leaves the texts of the box it closed.
std::vector<std::wstring>*& about_box_texts() {
  static std::vector<std::wstring>* texts = nullptr;
  return texts;
}

// A thread timer: once the About box is open, records its texts and closes it.
void CALLBACK close_about_box(HWND /*window*/, UINT /*message*/, UINT_PTR timer, DWORD /*time*/) {
  HWND box = FindWindowW(L"#32770", widen(testing::kExpectedTitle).c_str());
  if (box == nullptr) return;
  KillTimer(nullptr, timer);
  EnumChildWindows(box, &collect_text, reinterpret_cast<LPARAM>(about_box_texts()));
  PostMessageW(box, WM_COMMAND, IDOK, 0);
}

class AppWinTest : public ::testing::Test {
 protected:
  void TearDown() override { hold({}); }

  // Polls that change nothing, so the value labels keep their first texts.
  std::unique_ptr<App> make_app() {
    return std::make_unique<App>(
        Settings{}, emulator, [this](AppCore&, Emulator&) { ++polls; },
        [this](Emulator&, int port, const std::string& name) {
          updates.emplace_back(port, name);
          return "sent " + name;
        });
  }

  // The controls of `kind` in row order.
  static std::vector<HWND> controls_of(const App& app, Cell::Kind kind) {
    std::vector<HWND> found;
    const auto& grid = testing::expected_grid();
    for (std::size_t i = 0; i < grid.size(); ++i) {
      if (grid[i].kind == kind) found.push_back(app.controls()[i]);
    }
    return found;
  }

  Emulator emulator{Settings{}, SupportedRoms{}};
  int polls = 0;
  std::vector<std::pair<int, std::string>> updates;
};

TEST_F(AppWinTest, ControlsFollowTheGridInRowOrderWithTheirPaddingAndFill) {
  auto app = make_app();
  app->show();
  EXPECT_EQ(text_of(app->window()), widen(testing::kExpectedTitle));
  const auto& grid = testing::expected_grid();
  ASSERT_EQ(app->controls().size(), grid.size());

  const int dpi = static_cast<int>(GetDpiForWindow(app->window()));
  const auto px = [dpi](int pixels) { return scale_to_dpi(pixels, dpi); };
  // Each widget's cell: its rectangle in the frame, grown by its padding.
  std::vector<RECT> areas;
  for (std::size_t i = 0; i < grid.size(); ++i) {
    const ExpectedCell& want = grid[i];
    SCOPED_TRACE("row " + std::to_string(want.row) + " column " + std::to_string(want.column));
    HWND control = app->controls()[i];
    EXPECT_EQ(GetParent(control), app->window());
    const LONG style = GetWindowLongW(control, GWL_STYLE);
    const bool bound = want.kind == Cell::Kind::kEntry || want.kind == Cell::Kind::kValue;
    const std::wstring text =
        want.kind == Cell::Kind::kSeparator
            ? L""
            : widen(bound ? testing::expected_first_texts().at(want.text) : want.text);
    EXPECT_EQ(text_of(control), text);
    switch (want.kind) {
      case Cell::Kind::kEntry:
        EXPECT_EQ(_wcsicmp(class_of(control).c_str(), L"Edit"), 0);
        break;
      case Cell::Kind::kButton:
        EXPECT_EQ(_wcsicmp(class_of(control).c_str(), L"Button"), 0);
        EXPECT_EQ(style & BS_TYPEMASK, BS_PUSHBUTTON);
        break;
      case Cell::Kind::kSeparator:
        EXPECT_EQ(_wcsicmp(class_of(control).c_str(), L"Static"), 0);
        EXPECT_EQ(style & SS_TYPEMASK, SS_ETCHEDHORZ);
        break;
      default:
        EXPECT_EQ(_wcsicmp(class_of(control).c_str(), L"Static"), 0);
        EXPECT_EQ(style & SS_TYPEMASK, want.anchor_left ? SS_LEFTNOWORDWRAP : SS_CENTER);
        break;
    }
    RECT rect{};
    GetWindowRect(control, &rect);
    MapWindowPoints(HWND_DESKTOP, app->window(), reinterpret_cast<POINT*>(&rect), 2);
    EXPECT_GT(rect.bottom - rect.top, 0);
    const testing::Padding& pad = want.padding;
    areas.push_back({rect.left - px(pad.left), rect.top - px(pad.top), rect.right + px(pad.right),
                     rect.bottom + px(pad.bottom)});
  }

  // Filling: cells of one row share its top and bottom; cells starting in one column
  // share its left edge, cells ending in one column its right edge; rows and columns
  // follow one another without gaps, inside the frame's margin.
  RECT client{};
  GetClientRect(app->window(), &client);
  // The frame ends where the status bar begins.
  RECT bar{};
  GetWindowRect(app->status_bar(), &bar);
  MapWindowPoints(nullptr, app->window(), reinterpret_cast<POINT*>(&bar), 2);
  const LONG frame_bottom = bar.top;
  const testing::ExpectedFrame& frame = testing::expected_frame();
  for (std::size_t i = 0; i < grid.size(); ++i) {
    for (std::size_t j = 0; j < grid.size(); ++j) {
      const ExpectedCell& a = grid[i];
      const ExpectedCell& b = grid[j];
      SCOPED_TRACE(std::to_string(i) + " and " + std::to_string(j));
      if (a.row == b.row) {
        EXPECT_EQ(areas[i].top, areas[j].top);
        EXPECT_EQ(areas[i].bottom, areas[j].bottom);
      }
      if (b.row == a.row + 1) {
        EXPECT_EQ(areas[i].bottom, areas[j].top);
      }
      if (a.column == b.column) {
        EXPECT_EQ(areas[i].left, areas[j].left);
      }
      if (a.column + a.span == b.column + b.span) {
        EXPECT_EQ(areas[i].right, areas[j].right);
      }
      if (a.column + a.span == b.column) {
        EXPECT_EQ(areas[i].right, areas[j].left);
      }
    }
    if (grid[i].row == 0) {
      EXPECT_EQ(areas[i].top, px(frame.margin));
    }
    if (grid[i].row == frame.rows - 1) {
      EXPECT_EQ(frame_bottom - areas[i].bottom, px(frame.margin));
    }
    if (grid[i].column == 0) {
      EXPECT_EQ(areas[i].left, px(frame.margin));
    }
    if (grid[i].column + grid[i].span == frame.columns) {
      EXPECT_EQ(client.right - areas[i].right, px(frame.margin));
    }
  }
}

TEST_F(AppWinTest, WindowCannotBeResized) {
  auto app = make_app();
  const LONG style = GetWindowLongW(app->window(), GWL_STYLE);
  EXPECT_EQ(style & WS_THICKFRAME, 0);
  EXPECT_EQ(style & WS_MAXIMIZEBOX, 0);
}

TEST_F(AppWinTest, ALongerStatusWidensTheWindow) {
  auto app = make_app();
  RECT before{};
  GetClientRect(app->window(), &before);
  app->set_field("Emulator", "Found. \"a-rather-long-emulator-name.exe\" (4294967295)");
  RECT after{};
  GetClientRect(app->window(), &after);
  EXPECT_GT(after.right, before.right);
  RECT label{};
  GetWindowRect(controls_of(*app, Cell::Kind::kValue)[0], &label);
  EXPECT_LE(label.right - label.left, after.right);
}

// The whole text a value's tooltip shows.
std::wstring tooltip_text(const App& app, HWND label) {
  std::wstring text(1024, L'\0');  // what the common controls copy at most
  TOOLINFOW tool{};
  tool.cbSize = TTTOOLINFOW_V2_SIZE;
  tool.hwnd = app.window();
  tool.uId = reinterpret_cast<UINT_PTR>(label);
  tool.lpszText = text.data();
  SendMessageW(app.tooltip(), TTM_GETTEXTW, text.size(), reinterpret_cast<LPARAM>(&tool));
  text.resize(wcslen(text.c_str()));
  return text;
}

struct LongText {
  const char* label;
  std::string text;
  bool elided;
};

void PrintTo(const LongText& c, std::ostream* out) { *out << c.label; }

class AppWinLongText : public AppWinTest, public ::testing::WithParamInterface<LongText> {};

// A long name is cut with "…" and shown whole in the tooltip, and the window, with its
// buttons, stays on a 1,280 px screen.
TEST_P(AppWinLongText, IsElidedSoThatTheWindowFitsTheScreen) {
  const LongText& c = GetParam();
  auto app = make_app();
  const std::vector<HWND> values = controls_of(*app, Cell::Kind::kValue);
  for (std::size_t row = 0; row < values.size(); ++row) {
    const char* key = row == 0 ? "Emulator" : "Game ROM";
    SCOPED_TRACE(key);
    app->set_field(key, c.text);
    const std::wstring shown = text_of(values[row]);
    const std::wstring whole = widen(c.text);
    if (c.elided) {
      ASSERT_FALSE(shown.empty());
      EXPECT_EQ(shown.back(), L'\u2026');
      EXPECT_EQ(whole.substr(0, shown.size() - 1), shown.substr(0, shown.size() - 1));
      EXPECT_EQ(tooltip_text(*app, values[row]), whole.substr(0, 1023));
    } else {
      EXPECT_EQ(shown, whole);
      EXPECT_EQ(tooltip_text(*app, values[row]), L"");
    }
    RECT frame{};
    GetWindowRect(app->window(), &frame);
    EXPECT_LE(frame.right - frame.left, 1280);
    RECT client{};
    GetClientRect(app->window(), &client);
    for (HWND button : controls_of(*app, Cell::Kind::kButton)) {
      RECT placed{};
      GetWindowRect(button, &placed);
      MapWindowPoints(nullptr, app->window(), reinterpret_cast<POINT*>(&placed), 2);
      EXPECT_LE(placed.right, client.right);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, AppWinLongText,
    ::testing::Values(
        LongText{"Short", "Found. \"emu.exe\" (712)", false},
        LongText{"ThreeHundredCharacters", "Found. \"" + std::string(300, 'W') + "\" (712)", true},
        LongText{"OneMebibyte", "Supported. \"" + std::string(1 << 20, 'm') + "\"", true},
        LongText{"Markup", "<b>" + std::string(400, 'x') + "</b>", true}),
    [](const auto& test) { return std::string(test.param.label); });

TEST_F(AppWinTest, MenusCarryMnemonicsAndTheExitAcceleratorText) {
  auto app = make_app();
  HMENU bar = GetMenu(app->window());
  const auto& table = testing::expected_menus();
  ASSERT_EQ(GetMenuItemCount(bar), static_cast<int>(table.size()));
  for (std::size_t m = 0; m < table.size(); ++m) {
    wchar_t label[64] = {};
    GetMenuStringW(bar, static_cast<UINT>(m), label, 64, MF_BYPOSITION);
    EXPECT_EQ(label, widen(testing::with_ampersand(table[m].label, table[m].mnemonic)));
    HMENU popup = GetSubMenu(bar, static_cast<int>(m));
    ASSERT_EQ(GetMenuItemCount(popup), static_cast<int>(table[m].items.size()));
    for (std::size_t i = 0; i < table[m].items.size(); ++i) {
      const testing::ExpectedMenuItem& want = table[m].items[i];
      std::wstring shown = widen(testing::with_ampersand(want.label, want.mnemonic));
      if (!want.accelerator.empty()) shown += L"\t" + widen(want.accelerator);
      wchar_t item[64] = {};
      GetMenuStringW(popup, static_cast<UINT>(i), item, 64, MF_BYPOSITION);
      EXPECT_EQ(item, shown);

      // The item's command, as a click sends it.
      auto fresh = make_app();
      const UINT id = GetMenuItemID(GetSubMenu(GetMenu(fresh->window()), static_cast<int>(m)),
                                    static_cast<int>(i));
      std::vector<std::wstring> box_texts;
      if (want.action == testing::MenuAction::kAbout) {
        // The box runs its own loop: a thread timer inside it reads and closes it.
        about_box_texts() = &box_texts;
        SetTimer(nullptr, 0, 200, &close_about_box);
      }
      SendMessageW(fresh->window(), WM_COMMAND, id, 0);
      switch (want.action) {
        case testing::MenuAction::kAbout:
          EXPECT_NE(std::find(box_texts.begin(), box_texts.end(), widen(AppCore::about_text())),
                    box_texts.end());
          EXPECT_FALSE(fresh->exit_status().has_value());
          break;
        case testing::MenuAction::kQuit:
          EXPECT_TRUE(box_texts.empty());
          EXPECT_EQ(fresh->exit_status(), 0);
          break;
      }
    }
  }
}

TEST_F(AppWinTest, TabAndShiftTabVisitEntriesAndButtonsInRowOrder) {
  auto app = make_app();
  app->show();
  std::vector<HWND> stops;
  const auto& grid = testing::expected_grid();
  for (std::size_t i = 0; i < grid.size(); ++i) {
    if (grid[i].kind == Cell::Kind::kEntry || grid[i].kind == Cell::Kind::kButton) {
      stops.push_back(app->controls()[i]);
    }
  }
  ASSERT_EQ(GetFocus(), stops.front()) << "the first name entry has the focus at start";
  for (std::size_t n = 1; n <= stops.size(); ++n) {
    press_key(*app, GetFocus(), VK_TAB);
    EXPECT_EQ(GetFocus(), stops[n % stops.size()]) << "after " << n << " Tab";
  }
  hold({VK_SHIFT});
  for (std::size_t n = 1; n <= stops.size(); ++n) {
    press_key(*app, GetFocus(), VK_TAB);
    EXPECT_EQ(GetFocus(), stops[(stops.size() - n) % stops.size()])
        << "after " << n << " Shift+Tab";
  }
}

TEST_F(AppWinTest, ControlQQuitsFromEveryControlButShiftControlQDoesNot) {
  struct Case {
    const char* name;
    std::initializer_list<int> held;
    bool quits;
  };
  const Case cases[] = {
      {"Control+q", {VK_CONTROL}, true},
      {"Shift+Control+Q", {VK_CONTROL, VK_SHIFT}, false},
      {"q alone", {}, false},
  };
  const auto& grid = testing::expected_grid();
  for (const Case& c : cases) {
    for (std::size_t i = 0; i < grid.size(); ++i) {
      if (grid[i].kind != Cell::Kind::kEntry && grid[i].kind != Cell::Kind::kButton) continue;
      SCOPED_TRACE(std::string(c.name) + " on control " + std::to_string(i));
      // The filter sees the key whichever control has the focus: a hidden window will do.
      auto app = make_app();
      HWND target = app->controls()[i];
      hold(c.held);
      press_key(*app, target, 'Q');
      hold({});
      EXPECT_EQ(app->exit_status().has_value(), c.quits);
    }
  }
}

TEST_F(AppWinTest, ReturnOrSpaceOnAFocusedButtonPressesIt) {
  for (const int key : {VK_RETURN, VK_SPACE}) {
    updates.clear();
    auto app = make_app();
    app->show();
    HWND third = controls_of(*app, Cell::Kind::kButton)[2];
    SetFocus(third);
    press_key(*app, third, key);
    EXPECT_EQ(updates, (std::vector<std::pair<int, std::string>>{{2, ""}})) << key;
  }
}

TEST_F(AppWinTest, ReturnInANameBoxPressesItsRowsButtonAndTheStatusBarSaysWhatItDid) {
  auto app = make_app();
  app->show();
  EXPECT_EQ(text_of(app->status_bar()), L"");
  const std::vector<HWND> entries = controls_of(*app, Cell::Kind::kEntry);
  for (const int port : {2, 0, 3}) {
    SCOPED_TRACE("port " + std::to_string(port));
    updates.clear();
    const std::string name = "Name" + std::to_string(port);
    SetWindowTextW(entries[static_cast<std::size_t>(port)], widen(name).c_str());
    SetFocus(entries[static_cast<std::size_t>(port)]);
    press_key(*app, entries[static_cast<std::size_t>(port)], VK_RETURN);
    EXPECT_EQ(updates, (std::vector<std::pair<int, std::string>>{{port, name}}));
    EXPECT_EQ(text_of(app->status_bar()),
              widen("Player " + std::to_string(port + 1) + ": sent " + name));
    EXPECT_EQ(GetFocus(), entries[static_cast<std::size_t>(port)]) << "the focus stays in the box";
  }
}

// The tooltip text the window's tooltip control holds for `control`.
std::wstring tooltip_of(const App& app, HWND control) {
  std::wstring text(1024, L'\0');
  TOOLINFOW tool{};
  tool.cbSize = TTTOOLINFOW_V2_SIZE;
  tool.hwnd = app.window();
  tool.uId = reinterpret_cast<UINT_PTR>(control);
  tool.lpszText = text.data();
  SendMessageW(app.tooltip(), TTM_GETTEXTW, text.size(), reinterpret_cast<LPARAM>(&tool));
  text.resize(std::wcslen(text.c_str()));
  return text;
}

// The status bar's longest line is cut to the window, whole in its tooltip: the window
// keeps its width whatever a press says.
TEST_F(AppWinTest, TheStatusBarSitsBelowTheGridAndALongLineKeepsTheWindowsWidth) {
  std::string said;
  auto app = std::make_unique<App>(
      Settings{}, emulator, [](AppCore&, Emulator&) {},
      [&said](Emulator&, int, const std::string& name) { return said.empty() ? name : said; });
  HWND bar = app->status_bar();
  EXPECT_EQ(class_of(bar), STATUSCLASSNAMEW);
  EXPECT_EQ(GetWindowLongW(bar, GWL_STYLE) & SBARS_SIZEGRIP, 0) << "the window is not resizable";
  RECT client{};
  GetClientRect(app->window(), &client);
  const auto rect_in_client = [&app](HWND control) {
    RECT rect{};
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, app->window(), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
  };
  const RECT placed = rect_in_client(bar);
  EXPECT_EQ(placed.bottom, client.bottom);
  EXPECT_GT(placed.bottom, placed.top);
  for (HWND control : app->controls()) EXPECT_LE(rect_in_client(control).bottom, placed.top);

  // The longest line a press gives: a value of corvane.ini quoted at its 200 characters.
  said = "not written: `base` is not a number ('" + std::string(200, 'W') + "\u2026').";
  SendMessageW(controls_of(*app, Cell::Kind::kButton)[0], BM_CLICK, 0, 0);
  RECT after{};
  GetClientRect(app->window(), &after);
  EXPECT_EQ(after.right, client.right);
  EXPECT_EQ(after.bottom, client.bottom);
  EXPECT_EQ(rect_in_client(bar).right, after.right);
  const std::wstring whole = widen("Player 1: " + said);
  const std::wstring shown = text_of(bar);
  ASSERT_TRUE(shown.ends_with(L'\u2026')) << utf8_from_wide(shown);
  EXPECT_TRUE(whole.starts_with(shown.substr(0, shown.size() - 1)));
  EXPECT_EQ(tooltip_of(*app, bar), whole);
  // A short line again: whole, no tooltip, the same window.
  said.clear();
  SetWindowTextW(controls_of(*app, Cell::Kind::kEntry)[0], L"Ann");
  SendMessageW(controls_of(*app, Cell::Kind::kButton)[0], BM_CLICK, 0, 0);
  EXPECT_EQ(text_of(bar), L"Player 1: Ann");
  EXPECT_EQ(tooltip_of(*app, bar), L"");
  GetClientRect(app->window(), &after);
  EXPECT_EQ(after.right, client.right);
}

// A name box holds what the game keeps, counted as a write counts: a longer pasted text
// shows cut, and that is what a press sends. Its tooltip says why.
TEST_F(AppWinTest, NameBoxesHoldTwentyCharactersAndSayWhy) {
  auto app = make_app();
  HWND box = controls_of(*app, Cell::Kind::kEntry)[1];
  EXPECT_EQ(tooltip_of(*app, box), widen(AppCore::kNameTip));
  SetWindowTextW(box, L"Zo\u00eb the Great Long Name!");
  EXPECT_EQ(text_of(box), L"Zo\u00eb the Great Long N");
  SendMessageW(controls_of(*app, Cell::Kind::kButton)[1], BM_CLICK, 0, 0);
  EXPECT_EQ(updates,
            (std::vector<std::pair<int, std::string>>{{1, "Zo\xC3\xAB the Great Long N"}}));
}

TEST_F(AppWinTest, EachNameLabelComesJustBeforeItsBoxSoThatScreenReadersNameTheBox) {
  auto app = make_app();
  const std::vector<HWND> labels = controls_of(*app, Cell::Kind::kNameLabel);
  const std::vector<HWND> entries = controls_of(*app, Cell::Kind::kEntry);
  ASSERT_EQ(labels.size(), entries.size());
  for (std::size_t port = 0; port < entries.size(); ++port) {
    SCOPED_TRACE("port " + std::to_string(port));
    EXPECT_EQ(GetWindow(entries[port], GW_HWNDPREV), labels[port]);
    EXPECT_EQ(text_of(labels[port]), widen("Player " + std::to_string(port + 1)));
    EXPECT_EQ(GetWindowLongW(labels[port], GWL_STYLE) & WS_TABSTOP, 0);
  }
  // The status bar comes after every control, out of the tab order.
  EXPECT_EQ(GetWindow(app->controls().back(), GW_HWNDNEXT), app->status_bar());
  EXPECT_EQ(GetWindowLongW(app->status_bar(), GWL_STYLE) & WS_TABSTOP, 0);
}

TEST_F(AppWinTest, ButtonsSendTheirRowsTextAsUtf8) {
  auto app = make_app();
  const std::vector<HWND> entries = controls_of(*app, Cell::Kind::kEntry);
  const std::vector<HWND> buttons = controls_of(*app, Cell::Kind::kButton);
  SetWindowTextW(entries[0], L"Zo\u00eb");
  SetWindowTextW(entries[3], L"Ann");
  for (HWND button : buttons) SendMessageW(button, BM_CLICK, 0, 0);
  EXPECT_EQ(updates, (std::vector<std::pair<int, std::string>>{
                         {0, "Zo\xC3\xAB"}, {1, ""}, {2, ""}, {3, "Ann"}}));
  // And set_field shows a text in its entry.
  app->set_field("Player 2", "Bob");
  EXPECT_EQ(text_of(entries[1]), L"Bob");
}

TEST_F(AppWinTest, AFailedUpdateIsShownInTheStatusBarAndLeavesTheWindowRunning) {
  auto app = std::make_unique<App>(
      Settings{}, emulator, [](AppCore&, Emulator&) {},
      [](Emulator&, int, const std::string&) -> std::string {
        throw std::runtime_error("no tags option");
      });
  SendMessageW(controls_of(*app, Cell::Kind::kButton)[0], BM_CLICK, 0, 0);
  EXPECT_EQ(text_of(app->status_bar()), L"Player 1: not written: no tags option");
  EXPECT_FALSE(app->exit_status().has_value());
  EXPECT_NE(IsWindow(app->window()), 0);
}

// The window with the driver's poll and update operations against the Windows stand-in.
TEST(Win32StandinWindowTest, TheStatusBarSaysWhatEachPressDid) {
  for (const testing::ExpectedPress& press : testing::expected_presses()) {
    SCOPED_TRACE(press.situation);
    testing::Standin standin(testing::StandinOptions{.program_name = testing::private_name()});
    Config config = build_config(press.edit(standin.ini_text()));
    Emulator emulator(std::move(config.process_config), std::move(config.supported_config));
    App app(std::move(config.app_config), emulator, poll_emulator, update_and_describe);
    // The press follows at once: no message is pumped in which a poll could see the new game.
    if (press.switch_rom) standin.switch_rom();
    std::size_t third_entry = 0;
    std::size_t third_button = 0;
    const auto& grid = testing::expected_grid();
    for (std::size_t i = 0; i < grid.size(); ++i) {
      if (grid[i].port != 2) continue;
      if (grid[i].kind == Cell::Kind::kEntry) third_entry = i;
      if (grid[i].kind == Cell::Kind::kButton) third_button = i;
    }
    SetWindowTextW(app.controls()[third_entry], widen(press.typed).c_str());
    SendMessageW(app.controls()[third_button], BM_CLICK, 0, 0);
    // Whole in the window's keeping; shown whole, or its start when the window is narrower.
    EXPECT_EQ(app.outcome_line(), press.line);
    const std::wstring shown = text_of(app.status_bar());
    EXPECT_TRUE(shown == widen(press.line) ||
                (shown.ends_with(L'\u2026') &&
                 widen(press.line).starts_with(shown.substr(0, shown.size() - 1))))
        << utf8_from_wide(shown);
    EXPECT_TRUE(standin.wait_for_tag(18, press.tag, std::chrono::seconds(2)));
    EXPECT_FALSE(app.exit_status().has_value());
  }
}

TEST_F(AppWinTest, TheTimerPollsAgainAboutOnceASecond) {
  auto app = make_app();
  EXPECT_EQ(polls, 1) << "the first poll runs in the constructor";
  const auto start = std::chrono::steady_clock::now();
  while (polls < 3 && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    pump(*app);
  }
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(polls, 3);
  EXPECT_GE(elapsed, std::chrono::milliseconds(1900));
}

}  // namespace
}  // namespace corvane
