// The poll cycle and start-up, with a window that only records what it is told.
#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <memory>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/exe_dir.h"
#include "config/settings.h"
#include "driver.h"
#include "emulator/emulator.h"
#include "private_name.h"
#include "recording_front_end.h"
#include "standin.h"

namespace corvane {
namespace {

using namespace driver_test;
using testing::image_name;
using testing::private_name;
using testing::Standin;
using testing::StandinOptions;

// Runs the poll cycle, presses on a port and the whole start-up against a Standin process, with a
// front end that records rows, boxes and exit status instead of drawing them. In the poll tests
// the Standin's own ini text passes through build_config into the tables an Emulator is built
// from, and a RecordingApp joins that Emulator to the poll and update callbacks. The start-up
// tests put an ini file beside the program and call main, which returns 0 once the window has run
// and 1 after showing an error.
TEST(PollEmulator, SetsBothStatusRows) {
  StandinOptions options;
  options.program_name = private_name();
  const Standin standin(options);
  const Config config = build_config(standin.ini_text());
  Emulator emu(config.process_config, config.supported_config);
  RecordingApp app({}, emu, poll_emulator, update_and_describe);

  poll_emulator(app, emu);

  // private_name() has to give the same name on each call within a run: the expected text calls it
  // again instead of keeping the first result.
  EXPECT_EQ(app.get_field("Emulator"), "Found. \"" + image_name(private_name()) + "\" (" +
                                           std::to_string(standin.pid()) + ")");
  EXPECT_EQ(app.get_field("Game ROM"), "Supported. \"Stand-in ROM\"");
  EXPECT_TRUE(app.errors.empty());
}

// After the emulator restarts the names sent before are gone: the first poll that finds
// the new process says so in the status bar, in place of the last press's line.
TEST(PollEmulator, ANewEmulatorProcessReplacesTheLastPressLine) {
  StandinOptions options;
  options.program_name = private_name();
  // Held by pointer so that this process can be ended in the middle of the test while the Emulator
  // and the app live on.
  auto first = std::make_unique<Standin>(options);
  const Config config = build_config(first->ini_text());
  Emulator emu(config.process_config, config.supported_config);
  RecordingApp app({}, emu, poll_emulator, update_and_describe);
  poll_emulator(app, emu);
  // Ports count from 0 and the status line counts players from 1, so port 0 shows as Player 1.
  app.press_update(0);
  ASSERT_EQ(app.outcome_line(), "Player 1: tag cleared.");
  poll_emulator(app, emu);
  EXPECT_EQ(app.outcome_line(), "Player 1: tag cleared.") << "the same process: the line stays";

  // The first process has to be gone before the second starts under the same name, or the poll
  // could still find the old one. The Emulator is not rebuilt: the tables made from the first
  // process's ini text must fit the second, which is why both use the same options.
  first.reset();
  const Standin second(options);
  poll_emulator(app, emu);
  EXPECT_EQ(app.get_field("Emulator"),
            "Found. \"" + image_name(private_name()) + "\" (" + std::to_string(second.pid()) + ")");
  EXPECT_EQ(app.outcome_line(), AppCore::kEmulatorAnew);
}

TEST(PollEmulatorFailure, MissingCheckWordEndsTheProgramOnceAnEmulatorRuns) {
  StandinOptions options;
  options.program_name = private_name();
  Config config;
  // The table is filled by hand with crc1 left out and crc2 present, so the failure can name only
  // crc1.
  config.process_config = {{"name", private_name()}, {"crc2", "0"}};
  Emulator emu(config.process_config, config.supported_config);
  RecordingApp app({}, emu, poll_emulator, update_and_describe);

  // This poll runs before any process has the name. It shows that a missing check word does no
  // harm yet, and it leaves the "Not Found." that the Game ROM row is expected to keep at the end.
  poll_emulator(app, emu);
  EXPECT_TRUE(app.errors.empty()) << "no emulator: the check words are not needed yet";
  EXPECT_FALSE(app.exit_status().has_value());

  Standin standin(options);
  poll_emulator(app, emu);
  // Stops the test here if there is no box, since the next line indexes the first one.
  ASSERT_EQ(app.errors.size(), 1u);
  EXPECT_EQ(app.errors[0],
            "Corvane|An error occurred when checking the emulator:\n\nType: "
            "MissingOption\nMessage:('crc1',)");
  EXPECT_EQ(app.exit_status(), 1);
  EXPECT_EQ(app.left_with, 1);
  // rfind with position 0 matches only at the start, so this asks whether the row begins with
  // "Found. ". The process was found and its row set before the check word was looked up.
  EXPECT_EQ(app.get_field("Emulator").rfind("Found. ", 0), 0u) << "rows set earlier stay";
  EXPECT_EQ(app.get_field("Game ROM"), "Not Found.") << "the row the check did not reach keeps "
                                                        "the earlier poll's text";
}

TEST(DriverMain, MissingFileShowsTheConfigurationErrorAndEndsWithOne) {
  RecordingFrontEnd ui;
  // main here takes a file name and a front end and returns the exit status; it is not the
  // program's entry point. A missing file reads as empty text, which is why the box speaks of a
  // missing section.
  EXPECT_EQ(main("driver-test-missing.ini", ui), 1);
  ASSERT_EQ(ui.errors.size(), 1u);
  // The message as it always was, then where Corvane looked, beside the program first.
  EXPECT_TRUE(ui.errors[0].starts_with(
      "Corvane|An error occurred when reading the config 'driver-test-missing.ini':\n\n"
      "Type: MissingSection\nMessage:('process',)\n\n"
      "No driver-test-missing.ini was found.\n"
      "Corvane looked for driver-test-missing.ini in these places, in this order:\n  " +
      (executable_directory() / "driver-test-missing.ini").string() + "\n"))
      << ui.errors[0];
  // Only the start and the end of the message are compared; the places searched after the
  // program's own directory are left open.
  EXPECT_TRUE(ui.errors[0].ends_with("\n\nCorvane closes when you close this message."))
      << ui.errors[0];
  EXPECT_FALSE(ui.made_app) << "no window before the configuration is read";
}

TEST(DriverMain, ReadsTheFileBesideTheProgramAndRunsTheWindow) {
  const FileBesideProgram file("driver-test-ok.ini",
                               "[process]\nname = " + private_name() + "\n[app]\nkey = v\n");
  RecordingFrontEnd ui;
  // No process runs under the private name, and finding none is not an error, so the first poll
  // passes and the window gets to run.
  EXPECT_EQ(main("driver-test-ok.ini", ui), 0);
  EXPECT_TRUE(ui.ran);
  EXPECT_TRUE(ui.errors.empty());
}

TEST(DriverMain, FailingFirstPollEndsBeforeTheEventLoop) {
  StandinOptions options;
  options.program_name = private_name();
  // The process must already run when main makes its first poll. Without it the missing crc1 would
  // go unnoticed and main would enter the event loop, as in the test before.
  Standin standin(options);
  const FileBesideProgram file("driver-test-nocrc.ini",
                               "[process]\nname = " + private_name() + "\ncrc2 = 0\n");
  RecordingFrontEnd ui;
  EXPECT_EQ(main("driver-test-nocrc.ini", ui), 1);
  // Together with made_app this places the failure between the two steps: the window was built,
  // but its loop was never entered.
  EXPECT_FALSE(ui.ran);
  EXPECT_TRUE(ui.made_app);
  ASSERT_EQ(ui.first_poll_errors.size(), 1u);
  EXPECT_NE(ui.first_poll_errors[0].find("Type: MissingOption\nMessage:('crc1',)"),
            std::string::npos)
      << ui.first_poll_errors[0];
}

// A front end whose window fails, while being built or out of its event loop, with
// `failure`; it notes whether the window was still there when the box came.
class FailingFrontEnd : public RecordingFrontEnd {
 public:
  // in_loop chooses the moment of the failure: false throws before any window exists, true throws
  // while one is alive. The exception_ptr carries an exception of any type unchanged to that
  // point.
  FailingFrontEnd(bool in_loop, std::exception_ptr failure)
      : in_loop_(in_loop), failure_(std::move(failure)) {}
  bool window_alive_at_box = false;

  void show_error(const std::string& title, const std::string& text) override {
    // Noted before the base class records the box, so the flag tells the state at the moment the
    // box is asked for.
    window_alive_at_box = window_alive_;
    RecordingFrontEnd::show_error(title, text);
  }
  int run_window(Settings app_config, Emulator& emulator, AppCore::PollCallback poll,
                 AppCore::UpdateCallback update) override {
    if (!in_loop_) std::rethrow_exception(failure_);
    // The app is a local, so the exception thrown below destroys it on the way out, and its
    // destructor clears window_alive_ before a caller can catch the exception and show a box.
    const WatchedApp app(std::move(app_config), emulator, std::move(poll), std::move(update),
                         window_alive_);
    std::rethrow_exception(failure_);
  }

 private:
  // Ties window_alive_ to the app's lifetime: set when construction is done, cleared on
  // destruction.
  class WatchedApp : public RecordingApp {
   public:
    WatchedApp(Settings config, Emulator& emu, PollCallback poll, UpdateCallback update,
               bool& alive)
        : RecordingApp(std::move(config), emu, std::move(poll), std::move(update)), alive_(alive) {
      alive_ = true;
    }
    ~WatchedApp() override { alive_ = false; }

   private:
    // Refers to a member of the front end, which outlives the app because the app lives only
    // inside run_window.
    bool& alive_;
  };

  bool in_loop_;
  std::exception_ptr failure_;
  bool window_alive_ = false;
};

struct WindowFailureCase {
  const char* label;
  bool in_loop;
  std::exception_ptr failure;
  const char* shown;  // the box's "Type: ...\nMessage:..." part
};

// GoogleTest finds this overload by argument type and prints the label for a failing row, not the
// raw bytes of the struct.
void PrintTo(const WindowFailureCase& c, std::ostream* out) { *out << c.label; }

class DriverMainWindowFailure : public ::testing::TestWithParam<WindowFailureCase> {};

// Nothing out of the window may end the program without a word (std::terminate): the
// checking message, after the window is gone so that no poll runs under the box, then 1.
TEST_P(DriverMainWindowFailure, ShowsTheCheckingErrorAndEndsWithOne) {
  const WindowFailureCase& c = GetParam();
  const FileBesideProgram file("driver-test-window.ini",
                               "[process]\nname = " + private_name() + "\n");
  FailingFrontEnd ui(c.in_loop, c.failure);

  EXPECT_EQ(main("driver-test-window.ini", ui), 1);

  // Comparing the whole list also proves that there was exactly one box, not a second one for the
  // same failure.
  EXPECT_EQ(
      ui.errors,
      std::vector<std::string>{
          std::string("Corvane|An error occurred when checking the emulator:\n\n") + c.shown});
  // Tells something only in the rows with in_loop set; in the others no window was built and the
  // flag was false from the start.
  EXPECT_FALSE(ui.window_alive_at_box);
}

// A Failure keeps its own kind and arguments. Any other standard exception shows as InternalError
// with its what() text, except bad_alloc, which becomes OutOfMemory with no arguments.
INSTANTIATE_TEST_SUITE_P(
    Failures, DriverMainWindowFailure,
    ::testing::Values(
        WindowFailureCase{"WindowRefused", false,
                          std::make_exception_ptr(Failure(FailureKind::kWindowRefused,
                                                          {"CreateWindowExW failed"})),
                          "Type: WindowRefused\nMessage:('CreateWindowExW failed',)"},
        WindowFailureCase{"UnexpectedError", false,
                          std::make_exception_ptr(std::runtime_error("map::at")),
                          "Type: InternalError\nMessage:('map::at',)"},
        WindowFailureCase{"LoopOutOfMemory", true, std::make_exception_ptr(std::bad_alloc()),
                          "Type: OutOfMemory\nMessage:()"},
        WindowFailureCase{"LoopFailure", true,
                          std::make_exception_ptr(Failure(FailureKind::kNotAttached, {})),
                          "Type: NotAttached\nMessage:()"}),
    [](const auto& test) { return std::string(test.param.label); });

TEST(UpdatePort, PortThreeWritesEntryNineteen) {
  StandinOptions options;
  options.program_name = private_name();
  Standin standin(options);
  Config config = build_config(standin.ini_text());
  Emulator emu(config.process_config, config.supported_config);
  ASSERT_TRUE(emu.rom_is_valid());
  update_port(emu, 3, "Last");
  // The tag is looked for in another process, so the test waits up to three seconds instead of
  // reading it once.
  EXPECT_TRUE(standin.wait_for_tag(19, "Last", std::chrono::seconds(3)));
  // An empty name clears the entry. "Last" had to arrive first, or this wait could succeed on an
  // entry that was empty all along.
  update_port(emu, 3, "");
  EXPECT_TRUE(standin.wait_for_tag(19, "", std::chrono::seconds(3)));
}

// A press with no emulator attached says so, and not that no ROM is supported: before any
// emulator ran, and after the one attached has ended.
TEST(UpdateAndDescribe, APressWithoutAnEmulatorSaysItIsNotRunning) {
  StandinOptions options;
  options.program_name = private_name();
  // Held by pointer so that the process can end while the Emulator attached to it stays.
  auto standin = std::make_unique<Standin>(options);
  Config config = build_config(standin->ini_text());
  Emulator emu(config.process_config, config.supported_config);
  ASSERT_TRUE(emu.rom_is_valid());
  EXPECT_EQ(update_and_describe(emu, 0, "Ann"), "name written.");

  standin.reset();
  // The same Emulator must notice that its process is gone; the press after it then gets the
  // reason as text, not as an exception.
  EXPECT_FALSE(emu.rom_is_valid());
  EXPECT_EQ(update_and_describe(emu, 0, "Ann"), "not written: the emulator is not running.");
}

}  // namespace
}  // namespace corvane
