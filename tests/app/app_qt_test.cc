// The Qt window on the offscreen platform, with recording poll and update operations.
#include "app/app_qt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "box_closer.h"
#include "config/failure.h"
#include "emulator.h"

namespace corvane {
namespace {

using testing::BoxCloser;

class AppQtTest : public ::testing::Test {
 protected:
  // A window whose polls set both status rows, as the driver's first poll does.
  std::unique_ptr<App> make_app() {
    return make_app([this](AppCore& app, Emulator&) {
      ++polls;
      app.set_field("Emulator", "Not Found.");
      app.set_field("Game ROM", "Not Found.");
    });
  }
  std::unique_ptr<App> make_app(AppCore::PollCallback poll) {
    return std::make_unique<App>(
        Settings{}, emulator, std::move(poll),
        [this](Emulator&, int port, const std::string& name) { updates.emplace_back(port, name); });
  }
  static void show(App& app) {
    app.show();
    app.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&app));
  }

  // The widget at a grid position, out of its padding wrapper if it has one.
  static QWidget* cell(App& app, int row, int column) {
    QLayoutItem* item = app.grid()->itemAtPosition(row, column);
    if (item == nullptr || item->widget() == nullptr) return nullptr;
    QWidget* placed = item->widget();
    QLayout* wrapper = placed->layout();
    return wrapper != nullptr ? wrapper->itemAt(0)->widget() : placed;
  }
  static QLineEdit* entry(App& app, int port) {
    return qobject_cast<QLineEdit*>(cell(app, port + 2, 1));
  }
  static QPushButton* button(App& app, int port) {
    return qobject_cast<QPushButton*>(cell(app, port + 2, 2));
  }
  static QLabel* value(App& app, int row) { return qobject_cast<QLabel*>(cell(app, row, 1)); }

  Emulator emulator{Settings{}, SupportedRoms{}};
  int polls = 0;
  std::vector<std::pair<int, std::string>> updates;
};

TEST_F(AppQtTest, GridShowsTheRowsWithTheirSpansPaddingAndFill) {
  auto app = make_app();
  show(*app);
  struct Expected {
    int row, column, span;
    const char* type;
    QString text;
    QMargins padding;  // left, top, right, bottom
  };
  const QString update = "Update Name";
  const std::vector<Expected> table = {
      {0, 0, 3, "QLabel", "Player Names", {}},
      {1, 0, 3, "QFrame", "", {0, 0, 0, 8}},
      {2, 0, 1, "QLabel", "Player 1", {}},
      {2, 1, 1, "QLineEdit", "", {8, 0, 8, 0}},
      {2, 2, 1, "QPushButton", update, {}},
      {3, 0, 1, "QLabel", "Player 2", {}},
      {3, 1, 1, "QLineEdit", "", {8, 0, 8, 0}},
      {3, 2, 1, "QPushButton", update, {}},
      {4, 0, 1, "QLabel", "Player 3", {}},
      {4, 1, 1, "QLineEdit", "", {8, 0, 8, 0}},
      {4, 2, 1, "QPushButton", update, {}},
      {5, 0, 1, "QLabel", "Player 4", {}},
      {5, 1, 1, "QLineEdit", "", {8, 0, 8, 0}},
      {5, 2, 1, "QPushButton", update, {}},
      {6, 0, 3, "QLabel", "Status", {0, 24, 0, 0}},
      {7, 0, 3, "QFrame", "", {0, 0, 0, 8}},
      {8, 0, 1, "QLabel", "Emulator", {}},
      {8, 1, 2, "QLabel", "Not Found.", {8, 0, 0, 0}},  // the first poll's text
      {9, 0, 1, "QLabel", "Game ROM", {}},
      {9, 1, 2, "QLabel", "Not Found.", {8, 0, 0, 0}},
  };
  QGridLayout* grid = app->grid();
  EXPECT_EQ(grid->rowCount(), 10);
  EXPECT_EQ(grid->columnCount(), 3);
  EXPECT_EQ(grid->contentsMargins(), QMargins(8, 8, 8, 8));
  EXPECT_EQ(grid->columnStretch(0), 1);
  EXPECT_EQ(grid->rowStretch(0), 1);

  for (const Expected& want : table) {
    SCOPED_TRACE("row " + std::to_string(want.row) + " column " + std::to_string(want.column));
    QLayoutItem* item = grid->itemAtPosition(want.row, want.column);
    ASSERT_NE(item, nullptr);
    int row = 0, column = 0, rows = 0, columns = 0;
    grid->getItemPosition(grid->indexOf(item), &row, &column, &rows, &columns);
    EXPECT_EQ(column, want.column);  // the cell starts here rather than being spanned into
    EXPECT_EQ(columns, want.span);
    EXPECT_EQ(rows, 1);

    QWidget* widget = cell(*app, want.row, want.column);
    ASSERT_NE(widget, nullptr);
    EXPECT_STREQ(widget->metaObject()->className(), want.type);
    if (auto* label = qobject_cast<QLabel*>(widget)) {
      EXPECT_EQ(label->text(), want.text);
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
      EXPECT_EQ(edit->text(), want.text);
    } else if (auto* push = qobject_cast<QPushButton*>(widget)) {
      EXPECT_EQ(push->text(), want.text);
    }
    if (auto* line = qobject_cast<QFrame*>(widget); line && want.type == std::string("QFrame")) {
      EXPECT_EQ(line->frameShape(), QFrame::HLine);
    }

    // Filling: the widget covers its whole cell (all spanned columns) less its padding.
    QRect area = grid->cellRect(want.row, want.column);
    for (int extra = 1; extra < want.span; ++extra) {
      area = area.united(grid->cellRect(want.row, want.column + extra));
    }
    const QPoint origin = widget->mapTo(grid->parentWidget(), QPoint(0, 0));
    EXPECT_EQ(QRect(origin, widget->size()), area.marginsRemoved(want.padding));
  }
  for (int row : {8, 9}) {
    EXPECT_EQ(value(*app, row)->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
    EXPECT_EQ(qobject_cast<QLabel*>(cell(*app, row, 0))->alignment(), Qt::AlignCenter);
  }
}

TEST_F(AppQtTest, MenusCarryMnemonicsAndTheExitAcceleratorText) {
  auto app = make_app();
  const QList<QAction*> menus = app->menuBar()->actions();
  ASSERT_EQ(menus.size(), 2);
  EXPECT_EQ(menus[0]->text(), "&File");
  EXPECT_EQ(menus[1]->text(), "&Help");
  for (QAction* menu : menus) EXPECT_FALSE(menu->menu()->isTearOffEnabled());

  const QList<QAction*> file = menus[0]->menu()->actions();
  ASSERT_EQ(file.size(), 1);
  EXPECT_EQ(file[0]->text(), "E&xit");
  EXPECT_EQ(file[0]->shortcut().toString(QKeySequence::NativeText), "Ctrl+Q");
  const QList<QAction*> help = menus[1]->menu()->actions();
  ASSERT_EQ(help.size(), 1);
  EXPECT_EQ(help[0]->text(), "&About");
  EXPECT_TRUE(help[0]->shortcut().isEmpty());

  BoxCloser closer;
  help[0]->trigger();
  ASSERT_EQ(closer.boxes.size(), 1U);
  EXPECT_EQ(closer.boxes[0].title, "Corvane (Beta)");
  EXPECT_EQ(closer.boxes[0].text, QString::fromStdString(AppCore::about_text()));
  EXPECT_EQ(closer.boxes[0].icon, QMessageBox::Information);
  EXPECT_FALSE(app->exit_status().has_value());

  file[0]->trigger();
  EXPECT_EQ(app->exit_status(), 0);
}

TEST_F(AppQtTest, ControlQQuitsFromAnyWidgetButShiftControlQDoesNot) {
  struct Case {
    const char* name;
    int port;
    bool on_button;
    Qt::KeyboardModifiers modifiers;
    bool quits;
  };
  const std::vector<Case> cases = {
      {"Control+q in the first entry", 0, false, Qt::ControlModifier, true},
      {"Control+q on the third button", 2, true, Qt::ControlModifier, true},
      {"Control+q in the last entry", 3, false, Qt::ControlModifier, true},
      {"Shift+Control+Q in the first entry", 0, false, Qt::ControlModifier | Qt::ShiftModifier,
       false},
      {"Shift+Control+Q on the second button", 1, true, Qt::ControlModifier | Qt::ShiftModifier,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto app = make_app();
    show(*app);
    QWidget* target = c.on_button ? static_cast<QWidget*>(button(*app, c.port))
                                  : static_cast<QWidget*>(entry(*app, c.port));
    target->setFocus();
    QTest::keyClick(target, Qt::Key_Q, c.modifiers);
    EXPECT_EQ(app->exit_status(), c.quits ? std::optional<int>(0) : std::nullopt);
  }
}

TEST_F(AppQtTest, WindowHasAFixedSizeThatFollowsItsContents) {
  auto app = make_app();
  show(*app);
  EXPECT_EQ(app->minimumSize(), app->maximumSize());
  EXPECT_EQ(app->size(), app->minimumSize());
  const int narrow = app->width();

  // A long status text widens the window rather than being cut off.
  app->set_field("Game ROM", "Not supported. \"" + std::string(120, 'W') + "\"");
  QTRY_VERIFY(app->width() > narrow);
  QLabel* shown = value(*app, 9);
  EXPECT_GE(shown->width(), shown->sizeHint().width());
  EXPECT_EQ(app->minimumSize(), app->maximumSize());
}

TEST_F(AppQtTest, FocusStartsInTheFirstEntryAndTabWalksEntriesAndButtons) {
  auto app = make_app();
  show(*app);
  EXPECT_EQ(QApplication::focusWidget(), entry(*app, 0));
  std::vector<QWidget*> expected;
  for (int port = 0; port < AppCore::PORTS; ++port) {
    if (port > 0) expected.push_back(entry(*app, port));
    expected.push_back(button(*app, port));
  }
  expected.push_back(entry(*app, 0));  // round again
  for (QWidget* next : expected) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), next)
        << QApplication::focusWidget()->metaObject()->className();
  }
}

TEST_F(AppQtTest, EntriesAndLabelsAreBoundToTheirValues) {
  auto app = make_app();
  show(*app);
  QTest::keyClicks(entry(*app, 2), "Zed");
  EXPECT_EQ(app->get_field("Player 3"), "Zed");
  QTest::keyClick(entry(*app, 2), Qt::Key_Backspace);
  EXPECT_EQ(app->get_field("Player 3"), "Ze");

  app->set_field("Player 2", "Bo");
  EXPECT_EQ(entry(*app, 1)->text(), "Bo");
  app->set_field("Emulator", "Found. \"quorrix-standin\" (712)");
  EXPECT_EQ(value(*app, 8)->text(), "Found. \"quorrix-standin\" (712)");
}

TEST_F(AppQtTest, EachButtonSendsItsRowByClickSpaceOrReturn) {
  enum class Press { kClick, kSpace, kReturn };
  struct Case {
    int port;
    Press press;
    const char* typed;
  };
  const std::vector<Case> cases = {
      {0, Press::kClick, "Ann"},
      {1, Press::kSpace, "Bo"},
      {2, Press::kReturn, "Zed"},
      {3, Press::kSpace, ""},  // an empty entry sends an empty name
  };
  auto app = make_app();
  show(*app);
  for (const Case& c : cases) {
    SCOPED_TRACE("port " + std::to_string(c.port));
    updates.clear();
    QTest::keyClicks(entry(*app, c.port), c.typed);
    QPushButton* pressed = button(*app, c.port);
    pressed->setFocus();
    switch (c.press) {
      case Press::kClick:
        QTest::mouseClick(pressed, Qt::LeftButton);
        break;
      case Press::kSpace:
        QTest::keyClick(pressed, Qt::Key_Space);
        break;
      case Press::kReturn:
        QTest::keyClick(pressed, Qt::Key_Return);
        break;
    }
    EXPECT_EQ(updates, (std::vector<std::pair<int, std::string>>{{c.port, c.typed}}));
  }
}

TEST_F(AppQtTest, FailedUpdateIsReportedOnStderrAndTheWindowGoesOn) {
  auto app = std::make_unique<App>(
      Settings{}, emulator, [](AppCore&, Emulator&) {},
      [](Emulator&, int, const std::string&) {
        throw Failure("MissingOption", {std::string("tags")});
      });
  show(*app);
  BoxCloser closer;
  ::testing::internal::CaptureStderr();
  QTest::mouseClick(button(*app, 0), Qt::LeftButton);
  const std::string report = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(report.find("MissingOption"), std::string::npos) << report;
  QTest::qWait(50);
  EXPECT_TRUE(closer.boxes.empty());
  EXPECT_FALSE(app->exit_status().has_value());
  EXPECT_TRUE(app->isVisible());
}

TEST_F(AppQtTest, FirstPollRunsInsideTheConstructorAndThenEverySecond) {
  auto app = make_app();
  EXPECT_EQ(polls, 1);
  EXPECT_EQ(value(*app, 8)->text(), "Not Found.");
  QElapsedTimer clock;
  clock.start();
  QTRY_COMPARE_WITH_TIMEOUT(polls, 2, 3000);
  EXPECT_GE(clock.elapsed(), 900);
}

TEST_F(AppQtTest, FailedFirstPollShowsTheErrorBoxAndEndsBeforeTheLoop) {
  BoxCloser closer;
  auto app = make_app([this](AppCore& core, Emulator&) {
    ++polls;
    core.set_field("Emulator", "Found. \"quorrix-standin\" (712)");
    core.fail(
        "An error occurred when checking the emulator:\n\nType: MissingOption\n"
        "Message:('crc1',)");
  });
  ASSERT_EQ(closer.boxes.size(), 1U);
  EXPECT_EQ(closer.boxes[0].title, "Corvane");
  EXPECT_EQ(closer.boxes[0].icon, QMessageBox::Critical);
  EXPECT_TRUE(closer.boxes[0].text.endsWith("Message:('crc1',)"));
  EXPECT_EQ(app->exit_status(), 1);
  EXPECT_FALSE(app->isVisible());

  QTest::qWait(1300);  // the run scheduled before the failure does not poll again
  EXPECT_EQ(polls, 1);
  EXPECT_EQ(closer.boxes.size(), 1U);
}

}  // namespace
}  // namespace corvane
