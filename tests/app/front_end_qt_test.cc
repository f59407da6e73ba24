// The driver's side of Qt: error box before any window, showing the window, and the exit
// status of the event loop for each way the program ends. Offscreen platform.
#include "app/front_end_qt.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app_qt.h"
#include "box_closer.h"
#include "emulator.h"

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

class FrontEndQtTest : public ::testing::Test {
 protected:
  std::unique_ptr<AppCore> make_app(AppCore::PollCallback poll) {
    return ui.make_app(Settings{}, emulator, std::move(poll),
                       [](Emulator&, int, const std::string&) {});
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
  auto app = make_app([](AppCore& core, Emulator&) { core.fail("checking failed"); });
  EXPECT_EQ(closer.boxes.size(), 1U);
  EXPECT_FALSE(window(*app).isVisible());
  const LoopGuard guard(3000);
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(ui.run(*app), 1);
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
    auto app = make_app([](AppCore&, Emulator&) {});
    App& shown = window(*app);
    EXPECT_TRUE(shown.isVisible());
    QTimer::singleShot(100, &shown, [&] { c.end(shown); });
    const LoopGuard guard(3000);
    EXPECT_EQ(ui.run(*app), c.status);
  }
}

TEST_F(FrontEndQtTest, PollFailingWhileTheLoopRunsEndsItWithStatusOne) {
  BoxCloser closer;
  int polls = 0;
  auto app = make_app([&polls](AppCore& core, Emulator&) {
    if (++polls == 2) core.fail("checking failed");
  });
  const LoopGuard guard(5000);
  EXPECT_EQ(ui.run(*app), 1);
  EXPECT_EQ(polls, 2);
  ASSERT_EQ(closer.boxes.size(), 1U);
  EXPECT_EQ(closer.boxes[0].title, "Corvane");
}

}  // namespace
}  // namespace corvane

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
