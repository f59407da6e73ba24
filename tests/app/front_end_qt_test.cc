// The driver's side of Qt: error box before any window, showing the window, and the exit
// status of the event loop for each way the program ends. Offscreen platform.
#include "app/front_end_qt.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <QAction>
#include <QElapsedTimer>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/app_qt.h"
#include "base/exe_dir.h"
#include "box_closer.h"
#include "driver.h"
#include "emulator/emulator.h"
#include "temp_dir.h"

namespace corvane {
namespace {

using testing::BoxCloser;

// Ends, with status 99, an event loop that the test failed to end in time.
class LoopGuard {
 public:
  explicit LoopGuard(int milliseconds) {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    timer_.start(milliseconds);
  }

 private:
  QTimer timer_;
};

// Notes whether any main window was shown while it lives.
class ShowWatch : public QObject {
 public:
  ShowWatch() { QCoreApplication::instance()->installEventFilter(this); }
  bool shown = false;

 protected:
  bool eventFilter(QObject* target, QEvent* event) override {
    if (event->type() == QEvent::Show && qobject_cast<App*>(target) != nullptr) shown = true;
    return false;
  }
};

class FrontEndQtTest : public ::testing::Test {
 protected:
  int run_window(AppCore::PollCallback poll) {
    return ui.run_window(Settings{}, emulator, std::move(poll),
                         [](Emulator&, int, const std::string&) { return std::string(); });
  }
  static App& window(AppCore& app) { return dynamic_cast<App&>(app); }

  QtFrontEnd ui;  // first: its QApplication must exist before any timer or widget
  Emulator emulator{Settings{}, SupportedRoms{}};
};

TEST_F(FrontEndQtTest, ErrorBoxWorksBeforeAnyWindowExists) {
  BoxCloser closer;
  ui.show_error("Corvane", "An error occurred when reading the config 'corvane.ini':");
  ASSERT_EQ(closer.boxes.size(), 1U);
  EXPECT_EQ(closer.boxes[0].title, "Corvane");
  EXPECT_EQ(closer.boxes[0].text, "An error occurred when reading the config 'corvane.ini':");
  EXPECT_EQ(closer.boxes[0].icon, QMessageBox::Critical);
}

TEST_F(FrontEndQtTest, FailedFirstPollLeavesTheWindowHiddenAndSkipsTheLoop) {
  BoxCloser closer;
  const ShowWatch shows;
  const LoopGuard guard(3000);
  QElapsedTimer clock;
  const int status = run_window([&clock](AppCore& core, Emulator&) {
    core.fail("checking failed");
    clock.start();  // what follows the box: the rest of the window's start, not the loop
  });
  EXPECT_EQ(closer.boxes.size(), 1U);
  EXPECT_FALSE(shows.shown);
  EXPECT_EQ(status, 1);
  EXPECT_LT(clock.elapsed(), 1000);
}

TEST_F(FrontEndQtTest, EachWayOfEndingGivesItsStatus) {
  struct Case {
    const char* name;
    std::function<void(App&)> end;
    int status;
  };
  const std::vector<Case> cases = {
      {"menu Exit", [](App& app) { app.menuBar()->actions()[0]->menu()->actions()[0]->trigger(); },
       0},
      {"window closed", [](App& app) { app.close(); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool first = true;
    const LoopGuard guard(3000);
    // The first poll runs while the window is being built: the ending is set up from
    // there, to come once the loop runs.
    const int status = run_window([&](AppCore& core, Emulator&) {
      if (!std::exchange(first, false)) return;
      App& shown = window(core);
      QTimer::singleShot(100, &shown, [&] {
        EXPECT_TRUE(shown.isVisible());
        c.end(shown);
      });
    });
    EXPECT_EQ(status, c.status);
  }
}

TEST_F(FrontEndQtTest, PollFailingWhileTheLoopRunsEndsItWithStatusOne) {
  BoxCloser closer;
  int polls = 0;
  const LoopGuard guard(5000);
  EXPECT_EQ(run_window([&polls](AppCore& core, Emulator&) {
              if (++polls == 2) core.fail("checking failed");
            }),
            1);
  EXPECT_EQ(polls, 2);
  ASSERT_EQ(closer.boxes.size(), 1U);
  EXPECT_EQ(closer.boxes[0].title, "Corvane");
}

// Sets environment variables while it lives and puts back what they were.
class EnvironmentOverride {
 public:
  explicit EnvironmentOverride(const std::vector<std::pair<const char*, std::string>>& values) {
    for (const auto& [name, value] : values) {
      const char* old = std::getenv(name);
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      ::setenv(name, value.c_str(), 1);
    }
  }
  ~EnvironmentOverride() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name, value->c_str(), 1);
      } else {
        ::unsetenv(name);
      }
    }
  }
  EnvironmentOverride(const EnvironmentOverride&) = delete;
  EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// A first start through the driver: no corvane.ini anywhere, then a folder where the file
// should be. The box keeps the configuration message and says under it where Corvane
// looked and what to do, or which file it read.
TEST_F(FrontEndQtTest, FirstStartBoxSaysWhereCorvaneLookedAndWhatToDo) {
  const testing::TempDir dir;
  const EnvironmentOverride env({{"HOME", (dir.path() / "home").string()},
                                 {"XDG_CONFIG_HOME", ""},
                                 {"XDG_CONFIG_DIRS", (dir.path() / "etc").string()}});
  const std::string file = "first-start-" + std::to_string(::getpid()) + ".ini";
  const std::filesystem::path in_home = dir.path() / "home/.config/corvane" / file;
  const std::string kCloses = "\n\nCorvane closes when you close this message.";
  const std::string message = "An error occurred when reading the config '" + file +
                              "':\n\nType: MissingSection\nMessage:('process',)\n\n";
  {
    BoxCloser closer;
    EXPECT_EQ(corvane::main(file, ui), 1);
    ASSERT_EQ(closer.boxes.size(), 1U);
    EXPECT_EQ(closer.boxes[0].text.toStdString(),
              message + "No " + file + " was found.\nCorvane looked for " + file +
                  " in these places, in this order:\n  " +
                  (executable_directory() / file).string() + "\n  " + in_home.string() + "\n  " +
                  (dir.path() / "etc/corvane" / file).string() +
                  "\nCopy corvane.ini.example to one of these places and fill in your game's "
                  "offsets." +
                  kCloses);
  }
  std::filesystem::create_directories(in_home);
  BoxCloser closer;
  EXPECT_EQ(corvane::main(file, ui), 1);
  ASSERT_EQ(closer.boxes.size(), 1U);
  EXPECT_EQ(closer.boxes[0].text.toStdString(),
            message + "Read: " + in_home.string() + " (not a regular file (directory))" + kCloses);
}

}  // namespace
}  // namespace corvane

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
