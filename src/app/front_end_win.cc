#include "app/front_end_win.h"

#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include "app/app_win.h"

namespace corvane {

Win32FrontEnd::Win32FrontEnd() {
  // Loads the version 6 controls that the manifest asks for, with their visual styles.
  const INITCOMMONCONTROLSEX controls{.dwSize = sizeof(INITCOMMONCONTROLSEX),
                                      .dwICC = ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
}

void Win32FrontEnd::show_error(const std::string& title, const std::string& text) {
  MessageBoxW(nullptr, widen(text).c_str(), widen(title).c_str(), MB_OK | MB_ICONERROR);
}

int Win32FrontEnd::run_window(Settings app_config, Emulator& emulator, AppCore::PollCallback poll,
                              AppCore::UpdateCallback update) {
  return run_window_of<App>(std::move(app_config), emulator, std::move(poll), std::move(update));
}

}  // namespace corvane
