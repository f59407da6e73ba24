// The poll cycle and start-up, with a window that only records what it is told.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app_core.h"
#include "app/front_end.h"
#include "bounded_child.h"
#include "config/exe_dir.h"
#include "config/settings.h"
#include "driver.h"
#include "emulator.h"
#include "standin.h"
#include "test_names.h"

namespace corvane {
namespace {

using testing::Standin;
using testing::StandinOptions;

class RecordingApp : public AppCore {
 public:
  // Builds the rows at once because the tests poll right after construction and then read the rows
  // with get_field.
  RecordingApp(Settings config, Emulator& emu, PollCallback poll, UpdateCallback update)
      : AppCore(std::move(config), emu, std::move(poll), std::move(update)) {
    build_rows();
  }
  // One entry for each message, title and text joined by "|", so that a single comparison covers
  // both.
  std::vector<std::string> errors;
  // -1 means that nobody asked to leave the event loop; the tests expect 1 after a failed check.
  int left_with = -1;

 protected:
  // Drops the callback, so no poll repeats by itself and each test decides when the next one
  // happens.
  void schedule(int, std::function<void()>) override {}
  void field_changed(const std::string&, const std::string&) override {}
  void show_error(const std::string& title, const std::string& text) override {
    errors.push_back(title + "|" + text);
  }
  void show_info(const std::string&, const std::string&) override {}
  // There is no loop to stop, so this returns and the caller carries on with the statements after
  // it.
  void leave_event_loop(int status) override { left_with = status; }
};

std::string private_name() { return corvane::private_name("drv-"); }

TEST(PollEmulator, SetsBothStatusRows) {
  StandinOptions options;
  options.program_name = private_name();
  const Standin standin(options);
  const Config config = build_config(standin.ini_text());
  Emulator emu(config.process_config, config.supported_config);
  RecordingApp app({}, emu, poll_emulator, update_port);

  poll_emulator(app, emu);

  EXPECT_EQ(app.get_field("Emulator"),
            "Found. \"" + private_name() + "\" (" + std::to_string(standin.pid()) + ")");
  EXPECT_EQ(app.get_field("Game ROM"), "Supported. \"Stand-in ROM\"");
  EXPECT_TRUE(app.errors.empty());
}

TEST(PollEmulatorFailure, MissingCheckWordEndsTheProgramOnceAnEmulatorRuns) {
  StandinOptions options;
  options.program_name = private_name();
  Config config;
  // crc1 is left out and crc2 given, so the error has to name crc1.
  config.process_config = {{"name", private_name()}, {"crc2", "0"}};
  Emulator emu(config.process_config, config.supported_config);
  RecordingApp app({}, emu, poll_emulator, update_port);

  poll_emulator(app, emu);
  EXPECT_TRUE(app.errors.empty()) << "no emulator: the check words are not needed yet";
  EXPECT_FALSE(app.exit_status().has_value());

  // Started after the first poll on purpose: the same Emulator and window must first see no
  // process and then find one.
  Standin standin(options);
  poll_emulator(app, emu);
  ASSERT_EQ(app.errors.size(), 1u);
  EXPECT_EQ(app.errors[0],
            "Corvane|An error occurred when checking the emulator:\n\nType: "
            "MissingOption\nMessage:('crc1',)");
  EXPECT_EQ(app.exit_status(), 1);
  EXPECT_EQ(app.left_with, 1);
  EXPECT_EQ(app.get_field("Emulator").rfind("Found. ", 0), 0u) << "rows set earlier stay";
  EXPECT_EQ(app.get_field("Game ROM"), "Not Found.") << "the row the check did not reach keeps "
                                                        "the earlier poll's text";
}

// main() destroys the window before it returns, so what the test checks of the window is
// copied here while it lives.
class RecordingFrontEnd : public FrontEnd {
 public:
  // Messages shown through the front end itself, such as configuration errors before a window
  // exists. The window's own messages go to first_poll_errors.
  std::vector<std::string> errors;
  bool made_app = false;
  std::vector<std::string> first_poll_errors;  // shown by the window during its first poll
  bool ran = false;

  void show_error(const std::string& title, const std::string& text) override {
    errors.push_back(title + "|" + text);
  }
  std::unique_ptr<AppCore> make_app(Settings app_config, Emulator& emulator,
                                    AppCore::PollCallback poll,
                                    AppCore::UpdateCallback update) override {
    auto made = std::make_unique<RecordingApp>(std::move(app_config), emulator, poll, update);
    made_app = true;
    // Polling before the window is handed back means that a failed check has already set the exit
    // status when main decides whether to call run.
    made->poll_loop(AppCore::kPollMilliseconds);
    first_poll_errors = made->errors;
    return made;
  }
  // Returns at once in place of an event loop; main passes this 0 on as its own result.
  int run(AppCore&) override {
    ran = true;
    return 0;
  }
};

// A configuration file beside the test program, removed afterwards.
class FileBesideProgram {
 public:
  // The stream is a temporary, so the file is flushed and closed by the end of the statement,
  // before main opens it. main gets the bare name and looks beside the executable, so both names
  // have to match.
  FileBesideProgram(const std::string& name, const std::string& text)
      : path_(executable_directory() / name) {
    std::ofstream(path_, std::ios::binary) << text;
  }
  // Runs when the test's scope ends, also after a failed ASSERT, so no file is left for a later
  // run.
  ~FileBesideProgram() { std::filesystem::remove(path_); }

 private:
  std::filesystem::path path_;
};

// The message quotes the bare name given to main, not the full path it was looked up under.
TEST(DriverMain, MissingFileShowsTheConfigurationErrorAndEndsWithOne) {
  RecordingFrontEnd ui;
  EXPECT_EQ(main("driver-test-missing.ini", ui), 1);
  ASSERT_EQ(ui.errors.size(), 1u);
  EXPECT_EQ(ui.errors[0],
            "Corvane|An error occurred when reading the config 'driver-test-missing.ini':\n\n"
            "Type: MissingSection\nMessage:('process',)");
  EXPECT_FALSE(ui.made_app) << "no window before the configuration is read";
}

TEST(DriverMain, RunningOutOfMemoryShowsTheConfigurationErrorAndEndsWithOne) {
  if (!testing::address_space_cap_available()) GTEST_SKIP() << "no memory cap in this build";
  // Distinct options: parsed, they take far more memory than the child may map.
  std::string text = "[process]\n";
  for (int i = 0; text.size() < (std::size_t{15} << 20); ++i) {
    text += "k" + std::to_string(i) + " = 1\n";
  }
  // The text and the file are made in the parent, outside the 64 MiB limit that applies to the
  // child, so main is what runs short.
  const FileBesideProgram file("driver-test-huge.ini", text);
  testing::ChildLimits limits;
  limits.extra_address_space = std::size_t{64} << 20;
  const testing::ChildResult child = testing::run_in_child(
      [] {
        // Lives in the child, whose memory the parent cannot see; the status and first error
        // therefore travel back as a string.
        RecordingFrontEnd ui;
        const int status = main("driver-test-huge.ini", ui);
        return std::to_string(status) + "|" + (ui.errors.empty() ? "" : ui.errors[0]);
      },
      limits);
  EXPECT_EQ(child.output,
            "1|Corvane|An error occurred when reading the config 'driver-test-huge.ini':\n\n"
            "Type: OutOfMemory\nMessage:()")
      << child.ending;
}

// No process has the private name, so the first poll finds nothing and the absent check words do
// no harm.
TEST(DriverMain, ReadsTheFileBesideTheProgramAndRunsTheWindow) {
  const FileBesideProgram file("driver-test-ok.ini",
                               "[process]\nname = " + private_name() + "\n[app]\nkey = v\n");
  RecordingFrontEnd ui;
  EXPECT_EQ(main("driver-test-ok.ini", ui), 0);
  EXPECT_TRUE(ui.ran);
  EXPECT_TRUE(ui.errors.empty());
}

TEST(DriverMain, FailingFirstPollEndsBeforeTheEventLoop) {
  StandinOptions options;
  options.program_name = private_name();
  Standin standin(options);
  const FileBesideProgram file("driver-test-nocrc.ini",
                               "[process]\nname = " + private_name() + "\ncrc2 = 0\n");
  RecordingFrontEnd ui;
  EXPECT_EQ(main("driver-test-nocrc.ini", ui), 1);
  // Together with made_app this places the stop between the two calls: the window was built, but
  // its loop was never entered.
  EXPECT_FALSE(ui.ran);
  EXPECT_TRUE(ui.made_app);
  ASSERT_EQ(ui.first_poll_errors.size(), 1u);
  EXPECT_NE(ui.first_poll_errors[0].find("Type: MissingOption\nMessage:('crc1',)"),
            std::string::npos)
      << ui.first_poll_errors[0];
}

TEST(UpdatePort, PortThreeWritesEntryNineteen) {
  StandinOptions options;
  options.program_name = private_name();
  Standin standin(options);
  Config config = build_config(standin.ini_text());
  Emulator emu(config.process_config, config.supported_config);
  ASSERT_TRUE(emu.rom_is_valid());
  // Port 3 is the last one and maps to tag entry 16 + 3 = 19.
  update_port(emu, 3, "Last");
  EXPECT_TRUE(standin.wait_for_tag(19, "Last", std::chrono::seconds(3)));
  // Writing an empty name after "Last" shows that the old letters are cleared and not left behind.
  update_port(emu, 3, "");
  EXPECT_TRUE(standin.wait_for_tag(19, "", std::chrono::seconds(3)));
}

}  // namespace
}  // namespace corvane
