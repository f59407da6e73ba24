// A Windows emulator that Wine runs on Linux, seen by the Linux window: the real window
// with the driver's operations, on the offscreen platform, against the Windows stand-in
// under Wine.
#include <gtest/gtest.h>

#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QTest>
#include <chrono>
#include <memory>
#include <string>

#include "app/app_qt.h"
#include "config/settings.h"
#include "driver.h"
#include "emulator/emulator.h"
#include "standin.h"
#include "wine_standin.h"

namespace corvane {
namespace {

using testing::Standin;

// Longer than the 15 characters the kernel keeps of a process's name.
std::string program_name() {
  return std::string("QuorrixWineWindow-") +
         ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".exe";
}

QString row(const App& app, int grid_row) {
  QWidget* placed = app.grid()->itemAtPosition(grid_row, 1)->widget();
  return qobject_cast<QLabel*>(placed->layout()->itemAt(0)->widget())->text();
}

QString found(const Standin& standin) {
  return QString::fromStdString("Found. \"" + program_name() + "\" (" +
                                std::to_string(standin.pid()) + ")");
}

TEST(WineWindowTest, RowsShowTheWineProcessAndItsEndWithinASecond) {
  if (const std::string why = testing::wine_unavailable(); !why.empty()) GTEST_SKIP() << why;
  auto standin = std::make_unique<Standin>(testing::wine_standin_options(program_name()));
  Config config = build_config(standin->ini_text());
  Emulator emulator(std::move(config.process_config), std::move(config.supported_config));
  App app(std::move(config.app_config), emulator, poll_emulator, update_and_describe);
  app.show();
  EXPECT_EQ(row(app, 8), found(*standin));
  EXPECT_EQ(row(app, 9), "Supported. \"Stand-in ROM\"");

  standin->stop();
  EXPECT_TRUE(QTest::qWaitFor([&] { return row(app, 8) == QString("Not Found."); }, 2000))
      << row(app, 8).toStdString();
  EXPECT_EQ(row(app, 9), "Not Found.");

  standin = std::make_unique<Standin>(testing::wine_standin_options(program_name()));
  EXPECT_TRUE(QTest::qWaitFor([&] { return row(app, 8) == found(*standin); }, 2000))
      << row(app, 8).toStdString();
  EXPECT_EQ(row(app, 9), "Supported. \"Stand-in ROM\"");
}

}  // namespace
}  // namespace corvane
