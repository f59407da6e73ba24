// The Win32 front end under Wine on a private X display, run by the driver: the error box
// of a start that cannot go on, read and closed by a thread timer.
#include "app/front_end_win.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "base/exe_dir.h"
#include "base/utf8.h"
#include "driver.h"
#include "expected_window.h"
#include "file_beside_program.h"
#include "window_text_win.h"

namespace corvane {
namespace {

using testing::collect_text;
using testing::widen;

// Where close_error_box() leaves the texts of the box it closed.
std::vector<std::wstring>*& error_box_texts() {
  static std::vector<std::wstring>* texts = nullptr;
  return texts;
}

// A thread timer: once a box titled "Corvane" is open, records its texts and closes it.
void CALLBACK close_error_box(HWND /*window*/, UINT /*message*/, UINT_PTR timer, DWORD /*time*/) {
  HWND box = FindWindowW(L"#32770", L"Corvane");
  if (box == nullptr) return;
  KillTimer(nullptr, timer);
  EnumChildWindows(box, &collect_text, reinterpret_cast<LPARAM>(error_box_texts()));
  PostMessageW(box, WM_COMMAND, IDOK, 0);
}

// A thread timer that ends the message loop it fires in.
void CALLBACK quit_loop(HWND /*window*/, UINT /*message*/, UINT_PTR /*timer*/, DWORD /*time*/) {
  PostQuitMessage(99);
}

// Refuses the main window on this thread, as Windows may (Wine has, on the first start in
// a fresh prefix); message boxes and other windows are made as usual.
LRESULT CALLBACK refuse_main_window(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HCBT_CREATEWND) {
    const CREATESTRUCTW* made = reinterpret_cast<CBT_CREATEWNDW*>(lparam)->lpcs;
    if (made->lpszName != nullptr && made->lpszName == widen(testing::kExpectedTitle)) return 1;
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

using testing::FileBesideProgram;

// A window that cannot be made once ended corvane.exe in std::terminate, without a word.
TEST(Win32FrontEndTest, ARefusedWindowShowsTheCheckingErrorAndEndsWithOne) {
  const FileBesideProgram ini("app-win-test.ini",
                              "[process]\nname = app-win-test-no-such-emulator\n");
  const std::unique_ptr<std::remove_pointer_t<HHOOK>, decltype(&UnhookWindowsHookEx)> hook(
      SetWindowsHookExW(WH_CBT, &refuse_main_window, nullptr, GetCurrentThreadId()),
      &UnhookWindowsHookEx);
  ASSERT_NE(hook, nullptr);
  std::vector<std::wstring> box_texts;
  error_box_texts() = &box_texts;
  const UINT_PTR closer = SetTimer(nullptr, 0, 100, &close_error_box);
  // Should the window be made after all, its loop ends instead of waiting for an operator.
  const UINT_PTR give_up = SetTimer(nullptr, 0, 10'000, &quit_loop);

  Win32FrontEnd ui;
  const int status = corvane::main("app-win-test.ini", ui);

  KillTimer(nullptr, closer);
  KillTimer(nullptr, give_up);
  EXPECT_EQ(status, 1);
  EXPECT_NE(std::find(box_texts.begin(), box_texts.end(),
                      L"An error occurred when checking the emulator:\n\nType: WindowRefused\n"
                      L"Message:('CreateWindowExW failed',)"),
            box_texts.end());
}

// Runs the driver with `file` as the configuration, closing the box it shows; the box's
// texts.
std::vector<std::wstring> first_start_box(const std::string& file) {
  std::vector<std::wstring> box_texts;
  error_box_texts() = &box_texts;
  const UINT_PTR closer = SetTimer(nullptr, 0, 100, &close_error_box);
  const UINT_PTR give_up = SetTimer(nullptr, 0, 10'000, &quit_loop);
  Win32FrontEnd ui;
  EXPECT_EQ(corvane::main(file, ui), 1);
  KillTimer(nullptr, closer);
  KillTimer(nullptr, give_up);
  return box_texts;
}

// A first start as the zip has it, the sample beside the program: no corvane.ini, then a
// folder where the file should be. Under the configuration message the box says where
// Corvane looked and what to do, or which file it read.
TEST(Win32FrontEndTest, FirstStartBoxSaysWhereCorvaneLookedAndWhatToDo) {
  const std::string file = "first-start-win.ini";
  const std::filesystem::path beside = executable_directory() / file;
  const std::string kCloses = "\n\nCorvane closes when you close this message.";
  const std::string message = "An error occurred when reading the config '" + file +
                              "':\n\nType: MissingSection\nMessage:('process',)\n\n";
  {
    const FileBesideProgram example("corvane.ini.example", "[process]\n");
    const std::vector<std::wstring> texts = first_start_box(file);
    EXPECT_NE(
        std::find(texts.begin(), texts.end(),
                  widen(message + "No " + file + " was found.\nCorvane looked for " + file +
                        " in these places, in this order:\n  " + utf8_text(beside) +
                        "\nCopy corvane.ini.example to one of these places and fill in "
                        "your game's offsets.\nThe example is " +
                        utf8_text(executable_directory() / "corvane.ini.example") + "." + kCloses)),
        texts.end());
  }
  std::filesystem::create_directory(beside);
  const std::vector<std::wstring> texts = first_start_box(file);
  std::filesystem::remove(beside);
  EXPECT_NE(std::find(texts.begin(), texts.end(),
                      widen(message + "Read: " + utf8_text(beside) +
                            " (not a regular file (directory))" + kCloses)),
            texts.end());
}

}  // namespace
}  // namespace corvane
