// The built corvane program, driven with xdotool on a private X server, against a
// Windows emulator that Wine runs: the Windows stand-in under Wine.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "child_process.h"
#include "emulator/emulator.h"
#include "private_home.h"
#include "standin.h"
#include "temp_dir.h"
#include "wine_standin.h"
#include "x_display.h"

namespace corvane::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr const char* kMainWindow = "^Corvane \\(Beta\\)$";

TEST(WineProgramTest, WritesEachPortAndFollowsTheEmulatorsRestart) {
  if (!find_program("Xvfb") || !find_program("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
  if (const std::string why = wine_unavailable(); !why.empty()) GTEST_SKIP() << why;
  const std::string name = "Quorrix Wine Program.exe";
  auto standin = std::make_unique<Standin>(wine_standin_options(name));

  const TempDir dir;
  const XDisplay display;
  // A copy, not a link: the program looks for corvane.ini beside its real path.
  const std::filesystem::path program = dir.path() / "corvane";
  std::filesystem::copy_file(CORVANE_PROGRAM_PATH, program);
  dir.write_config(standin->ini_text());
  std::vector<std::string> env = private_home_env(dir.path() / "user");
  const std::vector<std::string> display_env = display.env();
  env.insert(env.end(), display_env.begin(), display_env.end());
  env.push_back("QT_QPA_PLATFORM=xcb");
  ChildProcess corvane(
      {program.string()},
      ChildOptions{.env = env, .out = dir.path() / "out", .err = dir.path() / "err"});
  const std::optional<std::string> window = display.wait_for_window(kMainWindow, seconds(15));
  ASSERT_TRUE(window.has_value());

  // The first entry has the focus at start; Tab goes from an entry to its button and on
  // to the next row's entry.
  const std::string names[] = {"Ann", "Bea", "Cy", "Dee"};
  for (int port = 0; port < corvane::kPlayers; ++port) {
    display.type(*window, names[port]);
    display.press(*window, {"Tab", "space"});
    EXPECT_TRUE(standin->wait_for_tag(corvane::player_tag(port), names[port], seconds(3))) << port;
    display.press(*window, {"Tab"});
  }

  // A new emulator process after the first has ended: the window finds it within a poll.
  standin->stop();
  standin = std::make_unique<Standin>(wine_standin_options(name));
  std::this_thread::sleep_for(milliseconds(1500));
  display.press(*window, {"shift+Tab", "shift+Tab"});  // back to the last row's entry
  display.press(*window, {"ctrl+a"});
  display.type(*window, "Eve");
  display.press(*window, {"Tab", "space"});
  EXPECT_TRUE(standin->wait_for_tag(corvane::player_tag(3), "Eve", seconds(3)));

  display.press(*window, {"ctrl+q"});
  EXPECT_EQ(corvane.wait_for_exit(seconds(5)), 0);
  EXPECT_EQ(read_file(dir.path() / "err"), "");
}

}  // namespace
}  // namespace corvane::testing
