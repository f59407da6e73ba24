// The real window with the driver's poll and update operations, against the stand-in
// emulator, on the offscreen platform.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app_qt.h"
#include "config/settings.h"
#include "driver.h"
#include "emulator/emulator.h"
#include "expected_window.h"
#include "standin.h"

namespace corvane {
namespace {

using testing::Standin;
using testing::StandinOptions;

// A private program name, so that stand-ins of tests running in parallel are not found.
std::string private_name() { return "qsw-" + std::to_string(::getpid()); }

// Only the first match goes, together with its newline: "a\nb\n" without "a" is "b\n". A text that
// lacks the line comes back unchanged, so a case built on it would run with the unedited ini.
std::string without_line(std::string text, const std::string& line) {
  const std::size_t at = text.find(line + "\n");
  if (at != std::string::npos) text.erase(at, line.size() + 1);
  return text;
}

// Swaps the first match only and, like without_line(), hands the text back unchanged when `from`
// is not in it.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The window and the emulator view the driver would build from `ini`.
class Session {
 public:
  // Each part of the config is moved out once, the process and ROM parts into the emulator and the
  // rest into the window. The emulator has to be made first, because the window is given a
  // reference to it.
  explicit Session(const std::string& ini) {
    Config config = build_config(ini);
    emulator_ = std::make_unique<Emulator>(std::move(config.process_config),
                                           std::move(config.supported_config));
    app_ = std::make_unique<App>(std::move(config.app_config), *emulator_, poll_emulator,
                                 update_and_describe);
  }

  App& app() { return *app_; }
  // The value cells hold a container widget whose layout has the label as its first item, so the
  // text is two steps below the grid. No step checks for null: `grid_row` must be a row with such
  // a cell in column 1.
  QString row(int grid_row) const {
    QWidget* placed = app_->grid()->itemAtPosition(grid_row, 1)->widget();
    return qobject_cast<QLabel*>(placed->layout()->itemAt(0)->widget())->text();
  }
  QString emulator_row() const { return row(8); }
  QString rom_row() const { return row(9); }
  // Player rows start at grid row 2, so port 2 is at grid row 4; column 1 holds the entry and
  // column 2 the button. A cell may be the widget itself or a container around it, and the layout
  // tells which: a container is unwrapped to its first item.
  QWidget* player_cell(int port, int column) const {
    QWidget* placed = app_->grid()->itemAtPosition(port + 2, column)->widget();
    return placed->layout() != nullptr ? placed->layout()->itemAt(0)->widget() : placed;
  }

 private:
  std::unique_ptr<Emulator> emulator_;  // outlives the window, as in the driver
  std::unique_ptr<App> app_;
};

// The exact text of the emulator row: for a program "qsw-77" with process id 4242 it is Found.
// "qsw-77" (4242).
QString found(const Standin& standin, const std::string& name) {
  return QString::fromStdString("Found. \"" + name + "\" (" + std::to_string(standin.pid()) + ")");
}

TEST(StandinWindowTest, StatusRowsShowWhatTheFirstPollFinds) {
  const std::string name = private_name();
  struct Case {
    const char* situation;
    bool running;
    std::function<std::string(std::string)> edit;
    std::string rom_row;
  };
  const std::vector<Case> cases = {
      {"no emulator", false, [](std::string ini) { return ini; }, "Not Found."},
      {"supported", true, [](std::string ini) { return ini; }, "Supported. \"Stand-in ROM\""},
      {"supported without a name", true,
       [](std::string ini) { return without_line(ini, "name = Stand-in ROM"); },
       "Supported. \"0A1B2C3D-00FF00FF\""},
      {"not supported", true,
       [](std::string ini) { return replaced(ini, "[0A1B2C3D-00FF00FF]", "[0A1B2C3D-00000000]"); },
       "Not supported. \"0A1B2C3D-00FF00FF\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.situation);
    // Started even for the case without an emulator, since the ini text comes from it.
    Standin standin(StandinOptions{.program_name = name});
    const std::string ini = c.edit(standin.ini_text());
    // Has to come before the session is made: the rows are read right after construction, with no
    // event loop turn in which a later poll could correct them.
    if (!c.running) standin.stop();
    Session session(ini);
    EXPECT_EQ(session.emulator_row(), c.running ? found(standin, name) : QString("Not Found."));
    EXPECT_EQ(session.rom_row(), QString::fromStdString(c.rom_row));
    EXPECT_FALSE(session.app().exit_status().has_value());
  }
}

TEST(StandinWindowTest, ThirdRowButtonWritesTagEntry18) {
  Standin standin(StandinOptions{.program_name = private_name()});
  Session session(standin.ini_text());
  session.app().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&session.app()));

  QTest::keyClicks(session.player_cell(2, 1), "Zed Q");
  QTest::mouseClick(session.player_cell(2, 2), Qt::LeftButton);
  // The wait for entry 18 comes first. Once that text has arrived the press has done its writing,
  // so the two other entries can be read with no wait; checked earlier, they would be empty
  // whatever the button did.
  EXPECT_TRUE(standin.wait_for_tag(18, "Zed Q", std::chrono::seconds(2)));
  EXPECT_TRUE(standin.wait_for_tag(corvane::player_tag(0), "", std::chrono::milliseconds(0)));
  EXPECT_TRUE(standin.wait_for_tag(17, "", std::chrono::milliseconds(0)));
}

TEST(StandinWindowTest, TheStatusBarSaysWhatEachPressDid) {
  for (const testing::ExpectedPress& press : testing::expected_presses()) {
    SCOPED_TRACE(press.situation);
    Standin standin(StandinOptions{.program_name = private_name()});
    Session session(press.edit(standin.ini_text()));
    // Switched only after the session was built, so the window still goes by the ROM it found at
    // the start when the button is pressed.
    if (press.switch_rom) standin.switch_rom();
    qobject_cast<QLineEdit*>(session.player_cell(2, 1))
        ->setText(QString::fromStdString(press.typed));
    // click() runs the press at once, with no event loop turn in which a poll could notice
    // the new game first.
    qobject_cast<QPushButton*>(session.player_cell(2, 2))->click();
    // Whole in the label's keeping; shown whole, or its start when the window is narrower.
    const ElidedLabel* line = session.app().outcome_label();
    EXPECT_EQ(line->whole_text().toStdString(), press.line);
    // A shortened text ends in one ellipsis character. With that chopped off, the rest must be the
    // start of the whole line: "Wro…" passes for "Wrote it".
    EXPECT_TRUE(line->text() == line->whole_text() ||
                (line->text().endsWith(QChar(0x2026)) &&
                 line->whole_text().startsWith(line->text().chopped(1))))
        << line->text().toStdString();
    EXPECT_TRUE(standin.wait_for_tag(18, press.tag, std::chrono::seconds(2)));
    EXPECT_FALSE(session.app().exit_status().has_value());
  }
}

TEST(StandinWindowTest, RowsFollowTheEmulatorStoppingAndStartingWithinASecond) {
  const std::string name = private_name();
  auto standin = std::make_unique<Standin>(StandinOptions{.program_name = name});
  Session session(standin->ini_text());
  session.app().show();
  ASSERT_EQ(session.emulator_row(), found(*standin, name));

  standin->stop();
  // qWaitFor() runs the event loop while it waits, which lets the window's polls happen; 2000 ms
  // leaves room beyond the second the test is named for.
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return session.emulator_row() == QString("Not Found."); }, 2000))
      << session.emulator_row().toStdString();
  // Read without a wait of its own, so both rows must change in the same poll.
  EXPECT_EQ(session.rom_row(), "Not Found.");

  standin = std::make_unique<Standin>(StandinOptions{.program_name = name});
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return session.emulator_row() == found(*standin, name); }, 2000))
      << session.emulator_row().toStdString();
  EXPECT_EQ(session.rom_row(), "Supported. \"Stand-in ROM\"");
}

}  // namespace
}  // namespace corvane
