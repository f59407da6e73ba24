// The built corvane program on a private X server, driven with xdotool the way an
// operator would use it: its error boxes, its exit status, a name write and Control-q.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "child_process.h"
#include "emulator/emulator.h"
#include "private_home.h"
#include "standin.h"
#include "temp_dir.h"
#include "x_display.h"

namespace corvane::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr const char* kMainWindow = "^Corvane \\(Beta\\)$";
constexpr const char* kErrorBox = "^Corvane$";

std::string without_line(std::string text, const std::string& line) {
  const std::size_t at = text.find(line);
  if (at != std::string::npos) text.erase(at, text.find('\n', at) + 1 - at);
  return text;
}

class CorvaneProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!find_program("Xvfb") || !find_program("xdotool")) {
      GTEST_SKIP() << "needs Xvfb and xdotool";
    }
    display_ = std::make_unique<XDisplay>();
    // A copy, not a link: the program looks for corvane.ini beside its real path.
    std::filesystem::copy_file(CORVANE_PROGRAM_PATH, program());
  }

  std::filesystem::path program() const { return dir_.path() / "corvane"; }

  std::unique_ptr<ChildProcess> start_corvane() {
    // No corvane.ini of the machine's user or of /etc/xdg may be found instead.
    std::vector<std::string> env = private_home_env(dir_.path() / "user");
    const std::vector<std::string> display = display_->env();
    env.insert(env.end(), display.begin(), display.end());
    env.push_back("QT_QPA_PLATFORM=xcb");
    return std::make_unique<ChildProcess>(
        std::vector<std::string>{program().string()},
        ChildOptions{.env = env, .out = dir_.path() / "out", .err = dir_.path() / "err"});
  }

  // The window program writes nothing on its own; this shows what it did write.
  void expect_no_output() const {
    EXPECT_EQ(read_file(dir_.path() / "out"), "");
    EXPECT_EQ(read_file(dir_.path() / "err"), "");
  }

  // A program name of this test's own, so that only its stand-in is found.
  static std::string private_name() { return "qsp-" + std::to_string(::getpid()); }

  TempDir dir_;
  std::unique_ptr<XDisplay> display_;
};

TEST_F(CorvaneProgramTest, MissingConfigShowsTheErrorBoxThenEndsWithStatusOne) {
  auto corvane = start_corvane();
  const std::optional<std::string> box = display_->wait_for_window(kErrorBox, seconds(15));
  ASSERT_TRUE(box.has_value());
  EXPECT_FALSE(display_->wait_for_window(kMainWindow, milliseconds(0)).has_value());
  EXPECT_FALSE(corvane->wait_for_exit(milliseconds(500)).has_value());  // waits for the box

  display_->press(*box, {"Return"});
  EXPECT_EQ(corvane->wait_for_exit(seconds(5)), 1);
  expect_no_output();
}

TEST_F(CorvaneProgramTest, MissingCrc1FailsOnlyOnceTheEmulatorIsFound) {
  const std::string name = private_name();
  std::string ini;
  {
    const Standin first(StandinOptions{.program_name = name});
    ini = without_line(first.ini_text(), "crc1 = ");
  }
  dir_.write_config(ini);
  auto corvane = start_corvane();
  ASSERT_TRUE(display_->wait_for_window(kMainWindow, seconds(15)).has_value());
  // Several polls without an emulator: no box, still running.
  EXPECT_FALSE(corvane->wait_for_exit(milliseconds(2500)).has_value());
  EXPECT_FALSE(display_->wait_for_window(kErrorBox, milliseconds(0)).has_value());

  const Standin standin(StandinOptions{.program_name = name});
  const std::optional<std::string> box = display_->wait_for_window(kErrorBox, seconds(5));
  ASSERT_TRUE(box.has_value());
  EXPECT_FALSE(corvane->wait_for_exit(milliseconds(300)).has_value());
  display_->press(*box, {"Return"});
  EXPECT_EQ(corvane->wait_for_exit(seconds(5)), 1);
  expect_no_output();
}

TEST_F(CorvaneProgramTest, WritesANameAndQuitsOnControlQButNotShiftControlQ) {
  Standin standin(StandinOptions{.program_name = private_name()});
  dir_.write_config(standin.ini_text());
  auto corvane = start_corvane();
  const std::optional<std::string> window = display_->wait_for_window(kMainWindow, seconds(15));
  ASSERT_TRUE(window.has_value());

  // The first entry has the focus at start; Tab moves to its button, Space presses it.
  display_->type(*window, "Ann");
  display_->press(*window, {"Tab", "space"});
  EXPECT_TRUE(standin.wait_for_tag(corvane::player_tag(0), "Ann", seconds(3)));

  display_->press(*window, {"shift+ctrl+q"});
  EXPECT_FALSE(corvane->wait_for_exit(milliseconds(1000)).has_value());
  display_->press(*window, {"ctrl+q"});
  EXPECT_EQ(corvane->wait_for_exit(seconds(5)), 0);
  expect_no_output();
}

}  // namespace
}  // namespace corvane::testing
