#include "app/app_win.h"

// After windows.h, which it needs.
#include <commctrl.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <exception>
#include <string_view>
#include <utility>

#include "app/elide.h"
#include "app/grid_layout.h"
#include "base/failure.h"
#include "base/wide_text_win.h"

namespace corvane {

namespace {

constexpr const wchar_t* kWindowClass = L"CorvaneWindow";
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD kExStyle = 0;
// Control ids follow the cells; menu commands sit above them, clear of IDOK and IDCANCEL,
// which the dialog keys send for Return and Escape.
constexpr int kFirstControlId = 100;
constexpr int kFirstMenuId = 1000;
constexpr int kStatusBarId = 999;

int menu_command_id(std::size_t menu, std::size_t item) {
  return kFirstMenuId + static_cast<int>(menu * 100 + item);
}

std::wstring window_text(HWND control) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return text;
}

// `label` with the letter at `index` marked as the mnemonic; a literal "&" doubled.
std::wstring with_mnemonic(const std::string& label, std::size_t index) {
  std::wstring marked;
  const std::wstring wide = widen(label);
  for (std::size_t i = 0; i < wide.size(); ++i) {
    if (i == index) marked += L'&';
    if (wide[i] == L'&') marked += L'&';
    marked += wide[i];
  }
  return marked;
}

// "Ctrl+Q", "Shift+Alt+F4" is not needed: modifiers, then one letter or digit.
ACCEL parse_accelerator(const std::string& text, WORD command) {
  ACCEL accel{.fVirt = FVIRTKEY, .key = 0, .cmd = command};
  std::size_t start = 0;
  for (std::size_t plus; (plus = text.find('+', start)) != std::string::npos; start = plus + 1) {
    const std::string modifier = text.substr(start, plus - start);
    if (modifier == "Ctrl") {
      accel.fVirt |= FCONTROL;
    } else if (modifier == "Shift") {
      accel.fVirt |= FSHIFT;
    } else if (modifier == "Alt") {
      accel.fVirt |= FALT;
    } else {
      throw std::invalid_argument("unknown modifier in accelerator " + text);
    }
  }
  const std::string key = text.substr(start);
  if (key.size() != 1 || std::isalnum(static_cast<unsigned char>(key[0])) == 0) {
    throw std::invalid_argument("unknown key in accelerator " + text);
  }
  // Virtual-key codes of letters and digits are their upper-case characters.
  accel.key = static_cast<WORD>(std::toupper(static_cast<unsigned char>(key[0])));
  return accel;
}

HINSTANCE this_module() { return GetModuleHandleW(nullptr); }

// A child window takes its control id in the menu argument of CreateWindowExW.
HMENU control_id(int id) {
  return reinterpret_cast<HMENU>(static_cast<INT_PTR>(id));  // NOLINT(performance-no-int-to-ptr)
}

void register_window_class() {
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof(existing);
  if (GetClassInfoExW(this_module(), kWindowClass, &existing) != 0) return;
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = DefWindowProcW;
  window_class.hInstance = this_module();
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // Corvane's icon (resource 1 of the program) at both sizes the shell asks for; a program
  // without it, such as a test, keeps the stock icon.
  const auto icon = [](int width, int height) {
    auto* image = static_cast<HICON>(LoadImageW(this_module(), MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                GetSystemMetrics(width), GetSystemMetrics(height),
                                                LR_DEFAULTCOLOR | LR_SHARED));
    return image != nullptr ? image : LoadIconW(nullptr, IDI_APPLICATION);
  };
  window_class.hIcon = icon(SM_CXICON, SM_CYICON);
  window_class.hIconSm = icon(SM_CXSMICON, SM_CYSMICON);
  // A class background may name a system colour, plus one, in place of a brush.
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_3DFACE + 1);
  window_class.lpszClassName = kWindowClass;
  if (RegisterClassExW(&window_class) == 0) {
    throw Failure(FailureKind::kWindowRefused, {"RegisterClassExW failed"});
  }
}

// A device context of a window with a font selected, released on scope exit.
class WindowDc {
 public:
  WindowDc(HWND window, HFONT font) : window_(window), dc_(GetDC(window)) {
    previous_ = SelectObject(dc_, font);
  }
  ~WindowDc() {
    SelectObject(dc_, previous_);
    ReleaseDC(window_, dc_);
  }
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;

  Size text_size(const std::wstring& text) const {
    SIZE size{};
    GetTextExtentPoint32W(dc_, text.c_str(), static_cast<int>(text.size()), &size);
    return {static_cast<int>(size.cx), static_cast<int>(size.cy)};
  }
  TEXTMETRICW metrics() const {
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc_, &metrics);
    return metrics;
  }

 private:
  HWND window_;
  HDC dc_;
  HGDIOBJ previous_;
};

}  // namespace

App::App(Settings config, Emulator& emu, PollCallback poll, UpdateCallback update)
    : AppCore(std::move(config), emu, std::move(poll), std::move(update)) {
  create_window();
  SetMenu(window_.get(), menu());
  create_accelerators();
  create_controls();
  create_status_bar();
  create_tooltips();
  focus_ = entries_.at("Player 1");
  use_message_font();
  lay_out();

  poll_loop(kPollMilliseconds);
}

void App::create_window() {
  register_window_class();
  window_.reset(CreateWindowExW(kExStyle, kWindowClass, widen(TITLE).c_str(), kStyle, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                this_module(), nullptr));
  if (!window_) throw Failure(FailureKind::kWindowRefused, {"CreateWindowExW failed"});
  SetWindowLongPtrW(window_.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(window_.get(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&window_procedure));
  const UINT dpi = GetDpiForWindow(window_.get());
  dpi_ = dpi != 0 ? dpi : 96;
}

void App::create_accelerators() {
  std::vector<ACCEL> table;
  const std::vector<Menu> all = menus();
  for (std::size_t m = 0; m < all.size(); ++m) {
    for (std::size_t i = 0; i < all[m].items.size(); ++i) {
      const std::string& accelerator = all[m].items[i].accelerator;
      if (accelerator.empty()) continue;
      table.push_back(parse_accelerator(accelerator, static_cast<WORD>(menu_command_id(m, i))));
    }
  }
  accelerators_.reset(CreateAcceleratorTableW(table.data(), static_cast<int>(table.size())));
  if (!accelerators_)
    throw Failure(FailureKind::kWindowRefused, {"CreateAcceleratorTableW failed"});
}

void App::create_controls() {
  cells_ = build_rows();
  for (std::size_t i = 0; i < cells_.size(); ++i) {
    make_control(cells_[i], kFirstControlId + static_cast<int>(i));
  }
}

void App::create_status_bar() {
  // The status bar's class comes with the common controls, loaded here for every window,
  // not only for the program's.
  const INITCOMMONCONTROLSEX bars{.dwSize = sizeof(INITCOMMONCONTROLSEX), .dwICC = ICC_BAR_CLASSES};
  InitCommonControlsEx(&bars);
  // Without a size grip: the window cannot be resized. Last in the Z order, so that Tab
  // and the screen reader's walk keep the grid's order.
  status_bar_ = CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0,
                                window_.get(), control_id(kStatusBarId), this_module(), nullptr);
  if (status_bar_ == nullptr)
    throw Failure(FailureKind::kWindowRefused, {"CreateWindowExW failed for the status bar"});
}

void App::create_tooltips() {
  // Owned by the window, which destroys it with itself.
  tooltip_ =
      CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                      WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                      CW_USEDEFAULT, CW_USEDEFAULT, window_.get(), nullptr, this_module(), nullptr);
  if (tooltip_ == nullptr)
    throw Failure(FailureKind::kWindowRefused, {"CreateWindowExW failed for the tooltip"});
  // A long name wraps into lines as wide as the value's label may be.
  SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, scale_to_dpi(kValueWidth, static_cast<int>(dpi_)));
  // The values and the status bar: their whole text where it is cut, none where it fits.
  // The name boxes: why they hold no more than a name the game keeps.
  for (const auto& [key, label] : values_) add_tool(label, L"");
  add_tool(status_bar_, L"");
  for (const auto& [key, entry] : entries_) add_tool(entry, widen(kNameTip));
}

void App::add_tool(HWND control, const std::wstring& text) {
  // The version 5 size: the common controls without a manifest refuse a larger one.
  TOOLINFOW tool{};
  tool.cbSize = TTTOOLINFOW_V2_SIZE;
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = window_.get();
  tool.uId = reinterpret_cast<UINT_PTR>(control);
  std::wstring copied = text;  // the tooltip keeps a copy
  tool.lpszText = copied.data();
  SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

App::~App() {
  // Messages sent while the window is destroyed find no App any more.
  if (window_) SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
}

void App::make_control(const Cell& cell, int id) {
  const wchar_t* control_class = L"STATIC";
  DWORD style = WS_CHILD | WS_VISIBLE;
  DWORD ex_style = 0;
  std::string text = cell.text;
  switch (cell.kind) {
    case Cell::Kind::kSeparator:
      style |= SS_ETCHEDHORZ;
      text.clear();
      break;
    case Cell::Kind::kEntry:
      control_class = L"EDIT";
      style |= WS_TABSTOP | ES_AUTOHSCROLL;
      ex_style = WS_EX_CLIENTEDGE;
      text = variables.at(cell.text);
      break;
    case Cell::Kind::kButton:
      control_class = L"BUTTON";
      style |= WS_TABSTOP | BS_PUSHBUTTON;
      break;
    case Cell::Kind::kValue:
      // A process name may hold "&": shown as it is, never as a mnemonic. SS_NOTIFY: the
      // label sees the mouse, so that its tooltip can show.
      style |= SS_LEFTNOWORDWRAP | SS_CENTERIMAGE | SS_NOPREFIX | SS_NOTIFY;
      text = variables.at(cell.text);
      break;
    case Cell::Kind::kHeading:
    case Cell::Kind::kNameLabel:
    case Cell::Kind::kStatusLabel:
      style |= SS_CENTER | SS_CENTERIMAGE | SS_NOPREFIX;
      break;
  }
  // Created in row order, which is the order Tab follows.
  HWND control = CreateWindowExW(ex_style, control_class, widen(text).c_str(), style, 0, 0, 0, 0,
                                 window_.get(), control_id(id), this_module(), nullptr);
  if (control == nullptr)
    throw Failure(FailureKind::kWindowRefused, {"CreateWindowExW failed for a control"});
  controls_.push_back(control);
  if (cell.kind == Cell::Kind::kEntry) entries_[cell.text] = control;
  if (cell.kind == Cell::Kind::kValue) values_[cell.text] = control;
}

HMENU App::menu() {
  HMENU bar = CreateMenu();
  const std::vector<Menu> all = menus();
  for (std::size_t m = 0; m < all.size(); ++m) {
    HMENU popup = CreatePopupMenu();
    for (std::size_t i = 0; i < all[m].items.size(); ++i) {
      const MenuItem& item = all[m].items[i];
      std::wstring label = with_mnemonic(item.label, item.mnemonic);
      if (!item.accelerator.empty()) label += L'\t' + widen(item.accelerator);
      const int id = menu_command_id(m, i);
      AppendMenuW(popup, MF_STRING, static_cast<UINT_PTR>(id), label.c_str());
      menu_actions_[id] = item.action;
    }
    // The bar owns its popups from here on.
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup),
                with_mnemonic(all[m].label, all[m].mnemonic).c_str());
  }
  return bar;
}

void App::use_message_font() {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  if (SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0, dpi_) ==
      0) {
    throw Failure(FailureKind::kWindowRefused, {"SystemParametersInfoForDpi failed"});
  }
  FontHandle font(CreateFontIndirectW(&metrics.lfMessageFont));
  if (!font) throw Failure(FailureKind::kWindowRefused, {"CreateFontIndirectW failed"});
  for (HWND control : controls_) {
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), FALSE);
  }
  SendMessageW(status_bar_, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), FALSE);
  font_ = std::move(font);  // the old one only now, when no control uses it
}

void App::lay_out() {
  const auto scaled = [this](int pixels) { return scale_to_dpi(pixels, static_cast<int>(dpi_)); };
  std::vector<Size> wanted;
  {
    const WindowDc dc(window_.get(), font_.get());
    const TEXTMETRICW metrics = dc.metrics();
    const int line = metrics.tmHeight;
    for (std::size_t i = 0; i < cells_.size(); ++i) {
      const Cell& cell = cells_[i];
      switch (cell.kind) {
        case Cell::Kind::kSeparator:
          wanted.push_back({0, 2});
          break;
        case Cell::Kind::kEntry:
          wanted.push_back({metrics.tmAveCharWidth * 20, line + scaled(8)});
          break;
        case Cell::Kind::kButton:
          wanted.push_back({std::max(dc.text_size(widen(cell.text)).width + scaled(24), scaled(88)),
                            std::max(line + scaled(8), scaled(23))});
          break;
        case Cell::Kind::kValue:
          wanted.push_back({dc.text_size(window_text(controls_[i])).width, line});
          break;
        case Cell::Kind::kHeading:
        case Cell::Kind::kNameLabel:
        case Cell::Kind::kStatusLabel:
          wanted.push_back({dc.text_size(widen(cell.text)).width, line});
          break;
      }
    }
  }
  // The status bar's line takes no width of its own: it is cut to the grid's.
  const GridPlacement placement = place_grid(cells_, wanted, UNIT, static_cast<int>(dpi_), 0);
  for (std::size_t i = 0; i < cells_.size(); ++i) {
    const Rect& place = placement.widgets[i];
    MoveWindow(controls_[i], place.left, place.top, place.width, place.height, TRUE);
  }
  // The status bar picks its own height from its font when told of a size change, and
  // sits at the bottom of the window's client area.
  SendMessageW(status_bar_, WM_SIZE, 0, 0);
  RECT bar{};
  GetWindowRect(status_bar_, &bar);
  RECT frame{0, 0, placement.total.width, placement.total.height + (bar.bottom - bar.top)};
  AdjustWindowRectExForDpi(&frame, kStyle, TRUE, kExStyle, dpi_);
  SetWindowPos(window_.get(), nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  SendMessageW(status_bar_, WM_SIZE, 0, 0);
  show_outcome();  // cut anew to the new width
}

void App::show_outcome() {
  const std::string& line = outcome_line();
  RECT bar{};
  GetClientRect(status_bar_, &bar);
  // The bar draws its text inset from its edges.
  const int room = (bar.right - bar.left) - scale_to_dpi(2 * UNIT, static_cast<int>(dpi_));
  const std::string shown = elide_with_tooltip(status_bar_, line, room);
  SendMessageW(status_bar_, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(widen(shown).c_str()));
}

std::string App::elide_with_tooltip(HWND control, const std::string& text, int width) {
  std::string shown;
  {
    const WindowDc dc(window_.get(), font_.get());
    shown = elide(text, width,
                  [&dc](std::string_view part) { return dc.text_size(widen(part)).width; });
  }
  std::wstring whole = shown == text ? std::wstring() : widen(text);
  TOOLINFOW tool{};
  tool.cbSize = TTTOOLINFOW_V2_SIZE;
  tool.hwnd = window_.get();
  tool.uId = reinterpret_cast<UINT_PTR>(control);
  tool.lpszText = whole.data();
  SendMessageW(tooltip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
  return shown;
}

void App::show() {
  ShowWindow(window_.get(), SW_SHOW);
  UpdateWindow(window_.get());
  SetFocus(focus_);
}

bool App::filter_message(MSG& message) {
  // An accelerator's modifiers must match exactly: Ctrl+Q, but not Shift+Ctrl+Q.
  if (TranslateAcceleratorW(window_.get(), accelerators_.get(), &message) != 0) return true;
  return IsDialogMessageW(window_.get(), &message) != 0;
}

int App::run() {
  loop_running_ = true;
  MSG message{};
  int status = 0;
  for (;;) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      status = static_cast<int>(message.wParam);
      break;
    }
    if (got == -1) {
      status = 1;
      break;
    }
    if (!filter_message(message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  loop_running_ = false;
  return exit_status().value_or(status);
}

LRESULT CALLBACK App::window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // The App the constructor stored with the window (a pointer in an integer), or null.
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  auto* app = reinterpret_cast<App*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (app == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  // Nothing may unwind through Windows' own frames.
  try {
    return app->handle(message, wparam, lparam);
  } catch (const std::exception& error) {
    app->report_failure(std::string("Corvane: ") + error.what());
  } catch (...) {
    app->report_failure("Corvane: a window event failed");
  }
  return 0;
}

LRESULT App::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  HWND window = window_.get();
  switch (message) {
    case WM_COMMAND:
      command(LOWORD(wparam), HIWORD(wparam));
      return 0;
    case WM_TIMER:
      run_task(wparam);
      return 0;
    case WM_CLOSE:
      // Closing by the window manager ends the program like "Exit".
      quit_app();
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wparam) == WA_INACTIVE) {
        HWND focused = GetFocus();
        if (focused != nullptr && IsChild(window, focused)) focus_ = focused;
      }
      return DefWindowProcW(window, message, wparam, lparam);
    case WM_SETFOCUS:
      SetFocus(focus_);
      return 0;
    case WM_NEXTDLGCTL:
      move_focus(wparam, lparam);
      return 0;
    case DM_GETDEFID:
      return default_button();
    case WM_DPICHANGED:
      // The message carries a pointer in lparam.
      // NOLINTNEXTLINE(performance-no-int-to-ptr)
      change_dpi(HIWORD(wparam), *reinterpret_cast<const RECT*>(lparam));
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

void App::run_task(UINT_PTR timer) {
  // One-shot: the timer ends before its task runs, which may schedule the next one.
  KillTimer(window_.get(), timer);
  const auto found = tasks_.find(timer);
  if (found == tasks_.end()) return;
  const std::function<void()> task = std::move(found->second);
  tasks_.erase(found);
  task();
}

void App::move_focus(WPARAM wparam, LPARAM lparam) {
  // The dialog keys ask for the next control; a plain window must move the focus itself.
  // With LOWORD(lparam) set, wparam holds the control's handle.
  HWND target = LOWORD(lparam) != 0
                    ? reinterpret_cast<HWND>(wparam)  // NOLINT(performance-no-int-to-ptr)
                    : GetNextDlgTabItem(window_.get(), GetFocus(), static_cast<BOOL>(wparam != 0));
  if (target == nullptr) return;
  SetFocus(target);
  if (SendMessageW(target, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) {
    SendMessageW(target, EM_SETSEL, 0, -1);
  }
}

LRESULT App::default_button() const {
  // Return presses the focused button, as Space does, and in a name box that row's
  // button; elsewhere it does nothing.
  HWND focused = GetFocus();
  const auto found = std::find(controls_.begin(), controls_.end(), focused);
  if (found == controls_.end()) return 0;
  const auto index = static_cast<std::size_t>(found - controls_.begin());
  const Cell& cell = cells_[index];
  if (cell.kind != Cell::Kind::kButton && cell.kind != Cell::Kind::kEntry) return 0;
  for (std::size_t i = 0; i < cells_.size(); ++i) {
    if (cells_[i].kind == Cell::Kind::kButton && cells_[i].port == cell.port) {
      return MAKELRESULT(kFirstControlId + static_cast<int>(i), DC_HASDEFID);
    }
  }
  return 0;
}

void App::change_dpi(UINT dpi, const RECT& suggested) {
  dpi_ = dpi;
  SetWindowPos(window_.get(), nullptr, suggested.left, suggested.top, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  use_message_font();
  // Elided anew for the new font and width.
  for (const auto& [key, label] : values_) show_value(label, variables.at(key));
  lay_out();
}

void App::command(int id, int notification) {
  if (const auto action = menu_actions_.find(id); action != menu_actions_.end()) {
    (this->*(action->second))();
    return;
  }
  const int index = id - kFirstControlId;
  if (index < 0 || index >= static_cast<int>(cells_.size())) return;
  const Cell& cell = cells_[static_cast<std::size_t>(index)];
  if (cell.kind == Cell::Kind::kButton && notification == BN_CLICKED) {
    press_update(cell.port);
  } else if (cell.kind == Cell::Kind::kEntry && notification == EN_CHANGE) {
    HWND entry = controls_[static_cast<std::size_t>(index)];
    const std::string typed = utf8_from_wide(window_text(entry));
    // Held to what the game keeps, counted as the write counts: a longer pasted text
    // shows as it would be stored. Setting it comes back here as another EN_CHANGE.
    const std::string fitted = fit_name(typed);
    if (fitted != typed) {
      SetWindowTextW(entry, widen(fitted).c_str());
      const int end = GetWindowTextLengthW(entry);
      SendMessageW(entry, EM_SETSEL, static_cast<WPARAM>(end), static_cast<LPARAM>(end));
      return;
    }
    variables.at(cell.text) = typed;
  }
}

void App::schedule(int milliseconds, std::function<void()> task) {
  // Timers belong to the window: a run still pending when it is destroyed is dropped.
  const UINT_PTR id = next_timer_++;
  tasks_[id] = std::move(task);
  if (SetTimer(window_.get(), id, static_cast<UINT>(milliseconds), nullptr) == 0) {
    tasks_.erase(id);
    throw Failure(FailureKind::kWindowRefused, {"SetTimer failed"});
  }
}

void App::field_changed(const std::string& key, const std::string& value) {
  const std::wstring text = widen(value);
  if (const auto entry = entries_.find(key); entry != entries_.end()) {
    if (window_text(entry->second) != text) SetWindowTextW(entry->second, text.c_str());
  }
  if (const auto label = values_.find(key); label != values_.end()) {
    show_value(label->second, value);
    lay_out();  // a longer status widens the window
  }
}

void App::show_value(HWND label, const std::string& value) {
  const std::string shown =
      elide_with_tooltip(label, value, scale_to_dpi(kValueWidth, static_cast<int>(dpi_)));
  SetWindowTextW(label, widen(shown).c_str());
}

void App::outcome_changed(const std::string& /*line*/) { show_outcome(); }

HWND App::box_parent() const {
  return IsWindowVisible(window_.get()) != 0 ? window_.get() : nullptr;
}

void App::show_error(const std::string& title, const std::string& text) {
  MessageBoxW(box_parent(), widen(text).c_str(), widen(title).c_str(), MB_OK | MB_ICONERROR);
}

void App::show_info(const std::string& title, const std::string& text) {
  MessageBoxW(box_parent(), widen(text).c_str(), widen(title).c_str(), MB_OK | MB_ICONINFORMATION);
}

void App::leave_event_loop(int status) {
  // A quit message posted before the loop runs would end the next modal box at once;
  // before the loop, exit_status() alone tells the driver.
  if (loop_running_) PostQuitMessage(status);
}

void App::report_failure(const std::string& line) {
  OutputDebugStringW(widen(line + "\n").c_str());
}

}  // namespace corvane
