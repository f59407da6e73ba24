// The Qt window on the offscreen platform: with recording poll and update operations, its
// icon, and with the driver's operations against the stand-in emulator.
#include "app/app_qt.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QColor>
#include <QElapsedTimer>
#include <QFrame>
#include <QGridLayout>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSize>
#include <QStatusBar>
#include <QTest>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/failure.h"
#include "box_closer.h"
#include "config/settings.h"
#include "driver.h"
#include "emulator/emulator.h"
#include "expected_window.h"
#include "standin.h"

namespace corvane {
namespace {

using testing::BoxCloser;

// The emulator is a member and each window a local of the test body, so the window is destroyed
// first and never outlives the emulator it was given.
class AppQtTest : public ::testing::Test {
 protected:
  // A window whose polls set both status rows, as the driver's first poll does.
  std::unique_ptr<App> make_app() {
    // The count tells tests how often the core has polled. As the rows are set again at every
    // poll, a test that puts its own text in a status row must check it before the next poll or
    // pass a quieter callback to the overload below.
    return make_app([this](AppCore& app, Emulator&) {
      ++polls;
      app.set_field("Emulator", "Not Found.");
      app.set_field("Game ROM", "Not Found.");
    });
  }
  // Takes a poll of the test's own. The update operation notes port and name and answers with
  // "sent " and the name, so a press for port 0 with Ann ends as "Player 1: sent Ann" in the
  // status bar.
  std::unique_ptr<App> make_app(AppCore::PollCallback poll) {
    return std::make_unique<App>(Settings{}, emulator, std::move(poll),
                                 [this](Emulator&, int port, const std::string& name) {
                                   updates.emplace_back(port, name);
                                   return "sent " + name;
                                 });
  }
  // Keyboard focus needs an active window, which the platform grants some time after the request,
  // hence the wait. The fatal check leaves only this helper; the calling test goes on.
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
    // A placed widget with a layout of its own is the padding wrapper, and the real widget is that
    // layout's first item. A widget without a layout was placed in the grid directly and is
    // returned as it is.
    return wrapper != nullptr ? wrapper->itemAt(0)->widget() : placed;
  }
  static QLineEdit* entry(App& app, int port) {
    // Rows 0 and 1 belong to the first heading, so port 0 sits on row 2 and port 3 on row 5. The
    // cast gives null if the cell holds another kind of widget.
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

// The Qt widget each kind of cell is made of.
const char* qt_class(Cell::Kind kind) {
  // With no default, a compiler that checks enum switches can point out a kind added later. The
  // four label kinds leave the switch to share the return below it.
  switch (kind) {
    case Cell::Kind::kSeparator:
      return "QFrame";
    case Cell::Kind::kEntry:
      return "QLineEdit";
    case Cell::Kind::kButton:
      return "QPushButton";
    case Cell::Kind::kHeading:
    case Cell::Kind::kNameLabel:
    case Cell::Kind::kStatusLabel:
    case Cell::Kind::kValue:
      break;
  }
  return "QLabel";
}

TEST_F(AppQtTest, GridShowsTheRowsWithTheirSpansPaddingAndFill) {
  auto app = make_app();
  show(*app);
  EXPECT_EQ(app->windowTitle(), testing::kExpectedTitle);
  const testing::ExpectedFrame& frame = testing::expected_frame();
  QGridLayout* grid = app->grid();
  EXPECT_EQ(grid->rowCount(), frame.rows);
  EXPECT_EQ(grid->columnCount(), frame.columns);
  EXPECT_EQ(grid->contentsMargins(),
            QMargins(frame.margin, frame.margin, frame.margin, frame.margin));
  for (int column = 0; column < frame.columns; ++column) {
    EXPECT_EQ(grid->columnStretch(column), column == frame.stretch_column ? 1 : 0) << column;
  }
  for (int row = 0; row < frame.rows; ++row) {
    EXPECT_EQ(grid->rowStretch(row), row == frame.stretch_row ? 1 : 0) << row;
  }

  for (const testing::ExpectedCell& want : testing::expected_grid()) {
    SCOPED_TRACE("row " + std::to_string(want.row) + " column " + std::to_string(want.column));
    QLayoutItem* item = grid->itemAtPosition(want.row, want.column);
    ASSERT_NE(item, nullptr);
    int row = 0, column = 0, rows = 0, columns = 0;
    // itemAtPosition also finds an item that merely spans over the position, so its true origin
    // and span are read back from the grid.
    grid->getItemPosition(grid->indexOf(item), &row, &column, &rows, &columns);
    EXPECT_EQ(column, want.column);  // the cell starts here rather than being spanned into
    EXPECT_EQ(columns, want.span);
    EXPECT_EQ(rows, 1);

    QWidget* widget = cell(*app, want.row, want.column);
    ASSERT_NE(widget, nullptr);
    // className() gives the nearest class that declares Q_OBJECT, so a subclass without the macro
    // is reported under its base's name.
    EXPECT_STREQ(widget->metaObject()->className(), qt_class(want.kind));
    // An entry or a value label shows the current text of its value (here the first poll's).
    const bool bound = want.kind == Cell::Kind::kEntry || want.kind == Cell::Kind::kValue;
    // For a bound cell the table's text is the key of its value; for the others it is the caption
    // itself.
    const QString text = QString::fromStdString(bound ? app->get_field(want.text) : want.text);
    // The order of the casts matters: QLabel derives from QFrame, so trying QFrame first would
    // take each label for a separator line.
    if (auto* label = qobject_cast<QLabel*>(widget)) {
      EXPECT_EQ(label->text(), text);
      EXPECT_EQ(label->alignment(),
                want.anchor_left ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
      EXPECT_EQ(edit->text(), text);
    } else if (auto* push = qobject_cast<QPushButton*>(widget)) {
      EXPECT_EQ(push->text(), text);
    } else if (auto* line = qobject_cast<QFrame*>(widget)) {
      EXPECT_EQ(line->frameShape(), QFrame::HLine);
    }

    // Filling: the widget covers its whole cell (all spanned columns) less its padding.
    QRect area = grid->cellRect(want.row, want.column);
    // cellRect covers one column, so a spanned area is the union of its columns: a span of 3 from
    // column 0 joins columns 0, 1 and 2.
    for (int extra = 1; extra < want.span; ++extra) {
      area = area.united(grid->cellRect(want.row, want.column + extra));
    }
    // A padded widget's own position is relative to its wrapper. Mapping it to the grid's parent
    // puts it in the same coordinates as cellRect, so that the two rectangles can be compared.
    const QPoint origin = widget->mapTo(grid->parentWidget(), QPoint(0, 0));
    const testing::Padding& pad = want.padding;
    EXPECT_EQ(QRect(origin, widget->size()),
              area.marginsRemoved(QMargins(pad.left, pad.top, pad.right, pad.bottom)));
  }
  EXPECT_EQ(value(*app, 8)->text(), "Not Found.") << "set by the first poll";
}

TEST_F(AppQtTest, MenusCarryMnemonicsAndTheExitAcceleratorText) {
  const std::vector<testing::ExpectedMenu>& table = testing::expected_menus();
  auto app = make_app();
  const QList<QAction*> menus = app->menuBar()->actions();
  ASSERT_EQ(menus.size(), static_cast<qsizetype>(table.size()));
  for (std::size_t m = 0; m < table.size(); ++m) {
    const testing::ExpectedMenu& want_menu = table[m];
    SCOPED_TRACE(want_menu.label);
    QAction* menu = menus[static_cast<qsizetype>(m)];
    EXPECT_EQ(menu->text().toStdString(),
              testing::with_ampersand(want_menu.label, want_menu.mnemonic));
    EXPECT_FALSE(menu->menu()->isTearOffEnabled());
    const QList<QAction*> items = menu->menu()->actions();
    ASSERT_EQ(items.size(), static_cast<qsizetype>(want_menu.items.size()));
    for (std::size_t i = 0; i < want_menu.items.size(); ++i) {
      const testing::ExpectedMenuItem& want = want_menu.items[i];
      SCOPED_TRACE(want.label);
      QAction* item = items[static_cast<qsizetype>(i)];
      EXPECT_EQ(item->text().toStdString(), testing::with_ampersand(want.label, want.mnemonic));
      // An item without an accelerator has an empty key sequence, which becomes an empty string
      // and so matches an empty table entry.
      EXPECT_EQ(item->shortcut().toString(QKeySequence::NativeText).toStdString(),
                want.accelerator);

      // Quitting sets an exit status that stays, so each item is triggered in its own window and
      // the one whose labels are compared is left alone.
      auto fresh = make_app();
      QAction* fresh_item = fresh->menuBar()
                                ->actions()[static_cast<qsizetype>(m)]
                                ->menu()
                                ->actions()[static_cast<qsizetype>(i)];
      // Must exist before the trigger: the box opens inside trigger(), and its title, text and
      // icon are read from `boxes` as soon as that returns.
      BoxCloser closer;
      fresh_item->trigger();
      switch (want.action) {
        case testing::MenuAction::kAbout:
          ASSERT_EQ(closer.boxes.size(), 1U);
          EXPECT_EQ(closer.boxes[0].title, testing::kExpectedTitle);
          EXPECT_EQ(closer.boxes[0].text, QString::fromStdString(AppCore::about_text()));
          EXPECT_EQ(closer.boxes[0].icon, QMessageBox::Information);
          EXPECT_FALSE(fresh->exit_status().has_value());
          break;
        case testing::MenuAction::kQuit:
          EXPECT_TRUE(closer.boxes.empty());
          EXPECT_EQ(fresh->exit_status(), 0);
          break;
      }
    }
  }
}

TEST_F(AppQtTest, MenuBarStaysInTheWindow) {
  auto app = make_app();
  show(*app);
  // The attribute is checked as well as the bar itself, because isNativeMenuBar may be false
  // simply because the platform has no global menu.
  EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_DontUseNativeMenuBar))
      << "a desktop's global menu would take the menu out of the window";
  EXPECT_FALSE(app->menuBar()->isNativeMenuBar());
  EXPECT_TRUE(app->menuBar()->isVisible());
  EXPECT_GT(app->menuBar()->height(), 0);
}

TEST_F(AppQtTest, ControlQQuitsFromAnyWidgetButShiftControlQDoesNot) {
  struct Case {
    const char* name;
    int port;
    bool on_button;
    Qt::KeyboardModifiers modifiers;
    bool quits;
  };
  // The focus moves between entries and buttons because a line edit handles some Control keys
  // itself, and the shortcut must work in spite of that. Shift is added to show that the match is
  // exact.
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
  // Equal minimum and maximum sizes are what fixes the window: the user cannot drag it, yet the
  // program can still resize it by changing both.
  EXPECT_EQ(app->minimumSize(), app->maximumSize());
  EXPECT_EQ(app->size(), app->minimumSize());
  const int narrow = app->width();

  // A long status text widens the window rather than being cut off.
  app->set_field("Game ROM", "Not supported. \"" + std::string(120, 'W') + "\"");
  // The layout reacts to the new text in a later turn of the event loop, so the width is waited
  // for, not read at once.
  EXPECT_TRUE(QTest::qWaitFor([&] { return app->width() > narrow; }));
  QLabel* shown = value(*app, 9);
  EXPECT_GE(shown->width(), shown->sizeHint().width());
  EXPECT_EQ(app->minimumSize(), app->maximumSize());
}

// The status bar's longest line is cut to the window, whole in its tooltip: the window
// keeps its width whatever a press says.
TEST_F(AppQtTest, StatusBarSitsBelowTheGridAndALongLineKeepsTheWindowsWidth) {
  // The update callback reads this by reference at each press: when empty it hands back the typed
  // name, otherwise this text. One window can thus show long and short lines in turn. It is
  // declared before the window and so outlives it.
  std::string said;
  auto app = std::make_unique<App>(
      Settings{}, emulator, [](AppCore&, Emulator&) {},
      [&said](Emulator&, int, const std::string& name) { return said.empty() ? name : said; });
  show(*app);
  QStatusBar* bar = app->statusBar();
  ASSERT_EQ(app->outcome_label()->parentWidget(), bar);
  EXPECT_FALSE(bar->isSizeGripEnabled());
  EXPECT_GE(bar->geometry().top(), app->centralWidget()->geometry().bottom());
  EXPECT_EQ(app->outcome_label()->text(), "");
  const QSize before = app->size();

  // The longest line a press gives: a value of corvane.ini quoted at its 200 characters.
  said = "not written: `base` is not a number ('" + std::string(200, 'W') + "\u2026').";
  QTest::mouseClick(button(*app, 0), Qt::LeftButton);
  // A resize caused by the long line would only happen in the event loop. That has to run before
  // the size is compared, or the check would prove nothing.
  QApplication::processEvents();
  const QString whole = QString::fromStdString("Player 1: " + said);
  ElidedLabel* line = app->outcome_label();
  EXPECT_EQ(line->whole_text(), whole);
  ASSERT_TRUE(line->text().endsWith(QChar(0x2026))) << line->text().toStdString();
  // Without its last character, the ellipsis, the line must be a true beginning of the whole: it
  // is cut at the end, not in the middle.
  EXPECT_TRUE(whole.startsWith(line->text().chopped(1)));
  EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), line->contentsRect().width());
  // The tooltip holds the text escaped for HTML, with zero-width spaces where it may wrap.
  // remove() changes the string it is called on, so it works on a copy.
  EXPECT_TRUE(QString(line->toolTip()).remove(QChar(0x200B)).contains(whole.toHtmlEscaped()));
  EXPECT_EQ(app->size(), before);
  EXPECT_EQ(app->minimumSize(), app->maximumSize());
  // A short line again: whole, no tooltip, the same window.
  said.clear();
  entry(*app, 0)->setText("Ann");
  QTest::mouseClick(button(*app, 0), Qt::LeftButton);
  EXPECT_EQ(line->text(), "Player 1: Ann");
  EXPECT_EQ(line->toolTip(), "");
  EXPECT_EQ(app->size(), before);
  // A name or a value is shown as written, never as markup.
  entry(*app, 0)->setText("<b>Ann</b>");
  QTest::mouseClick(button(*app, 0), Qt::LeftButton);
  // With plain text set, Qt does not look for tags; its automatic format would draw the name in
  // bold and hide them.
  EXPECT_EQ(app->outcome_label()->textFormat(), Qt::PlainText);
  EXPECT_EQ(app->outcome_label()->text(), "Player 1: <b>Ann</b>");
}

struct HostileText {
  const char* label;
  std::string text;
};

void PrintTo(const HostileText& c, std::ostream* out) { *out << c.label; }

// The base fixture derives from the plain Test class, so the parameter comes in through the
// separate interface. That adds GetParam and keeps make_app, show and the cell helpers.
class AppQtHostileText : public AppQtTest, public ::testing::WithParamInterface<HostileText> {};

// A name shown in a status row is text: markup draws nothing and loads nothing, and a
// long one is cut with "…", whole in the tooltip, with the window on a 1,280 px screen.
TEST_P(AppQtHostileText, EachValueShowsItAsPlainTextThatFitsTheScreen) {
  const std::string& text = GetParam().text;
  // Polls that leave the rows alone: a slow machine may run one between two checks.
  auto app = make_app([](AppCore&, Emulator&) {});
  show(*app);
  // Taken before the parameter's text is set, as the height of one ordinary line. Markup that was
  // drawn, such as the 40 px font or a table of two rows, would make the label taller than this.
  const int line_height = value(*app, 8)->sizeHint().height();
  for (const auto& [key, row] : {std::pair{"Emulator", 8}, std::pair{"Game ROM", 9}}) {
    SCOPED_TRACE(key);
    app->set_field(key, text);
    QApplication::processEvents();
    QLabel* shown = value(*app, row);
    EXPECT_EQ(shown->textFormat(), Qt::PlainText);
    EXPECT_EQ(shown->sizeHint().height(), line_height) << "one line of plain text";
    const QString whole = QString::fromStdString(text);
    // Both forms are right, as what fits depends on the font: the whole text without a tooltip, or
    // a cut one with the whole in its tooltip.
    if (shown->text() == whole) {
      EXPECT_EQ(shown->toolTip(), "");
    } else {
      ASSERT_TRUE(shown->text().endsWith(QChar(0x2026))) << shown->text().toStdString();
      EXPECT_TRUE(whole.startsWith(shown->text().chopped(1)));
      // Whole, apart from the zero-width spaces where it may wrap.
      EXPECT_TRUE(QString(shown->toolTip()).remove(QChar(0x200B)).contains(whole.toHtmlEscaped()));
    }
    EXPECT_LE(shown->fontMetrics().horizontalAdvance(shown->text()), AppCore::kValueWidth);
    EXPECT_LE(app->frameGeometry().width(), 1280);
    for (int port = 0; port < AppCore::PORTS; ++port) {
      // This is the button's right edge in window coordinates. A status value that widened its
      // column without limit could push the buttons out of view.
      EXPECT_LE(button(*app, port)->mapTo(app.get(), QPoint(button(*app, port)->width(), 0)).x(),
                app->width())
          << "the button of port " << port << " is in the window";
    }
    EXPECT_EQ(app->minimumSize(), app->maximumSize());
  }
}

// Three kinds of text are tried: markup that would change the size or layout if drawn; image tags
// that would load something, one of them /dev/zero, which has no end when read; and sheer length,
// up to 1,048,576 times the letter m. LongMarkup is both long and markup, so its whole text must
// also turn up escaped in the tooltip.
INSTANTIATE_TEST_SUITE_P(
    Texts, AppQtHostileText,
    ::testing::Values(
        HostileText{"Bold", "Found. \"<b style=\"color:red;font-size:40px\">emu</b>\" (7)"},
        HostileText{"Table",
                    "<table><tr><td>Not supported. \"Some Other Game\"</td></tr><tr><td "
                    "style=\"color:red\">Player 1: name written.</td></tr></table>"},
        HostileText{"LocalImage", "<img src=\":/icons/corvane-256.png\">"},
        HostileText{"EndlessImage", "<img src=\"/dev/zero\">"},
        HostileText{"ThreeHundredCharacters", "Found. \"" + std::string(300, 'W') + "\" (7)"},
        HostileText{"OneMebibyte", "Supported. \"" + std::string(1 << 20, 'm') + "\""},
        HostileText{"LongMarkup", "<b>" + std::string(400, 'x') + "</b>"}),
    [](const auto& test) { return std::string(test.param.label); });

// A name box holds what the game keeps, counted as a write counts: a longer pasted text
// shows cut, and that is what a press sends. Its tooltip says why.
TEST_F(AppQtTest, NameBoxesHoldTwentyCharactersAndSayWhy) {
  auto app = make_app();
  show(*app);
  QLineEdit* box = entry(*app, 1);
  EXPECT_EQ(box->toolTip().toStdString(), AppCore::kNameTip);
  box->setFocus();
  // Twenty characters end at the N of Name: "Zo\xC3\xAB" is 3, "the" ends at 7, "Great" at 13,
  // "Long" at 18, and a blank and N make 20. That is 21 bytes, so a count by bytes would have
  // dropped the N.
  box->insert(QString::fromUtf8("Zo\xC3\xAB the Great Long Name!"));  // as a paste does
  EXPECT_EQ(box->text(), QString::fromUtf8("Zo\xC3\xAB the Great Long N"));
  EXPECT_EQ(app->get_field("Player 2"), "Zo\xC3\xAB the Great Long N");
  QTest::keyClick(box, Qt::Key_X);
  EXPECT_EQ(box->text(), QString::fromUtf8("Zo\xC3\xAB the Great Long N")) << "full: no more";
  QTest::mouseClick(button(*app, 1), Qt::LeftButton);
  ASSERT_FALSE(updates.empty());
  EXPECT_EQ(updates.back(), std::pair(1, std::string("Zo\xC3\xAB the Great Long N")));
}

TEST_F(AppQtTest, ScreenReadersHearEachBoxByItsLabelAndEachButtonByItsRow) {
  auto app = make_app();
  show(*app);
  for (int port = 0; port < AppCore::PORTS; ++port) {
    const QString player = QString("Player %1").arg(port + 1);
    SCOPED_TRACE(player.toStdString());
    auto* label = qobject_cast<QLabel*>(cell(*app, port + 2, 0));
    ASSERT_NE(label, nullptr);
    // The buddy ties the label to its entry, and Qt uses it to name an entry that has no
    // accessible name of its own.
    EXPECT_EQ(label->buddy(), entry(*app, port));
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(entry(*app, port));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(QAccessible::Name), player);
    QAccessibleInterface* pressed = QAccessible::queryAccessibleInterface(button(*app, port));
    ASSERT_NE(pressed, nullptr);
    // The buttons share one caption, so heard alone they could not be told apart; the accessible
    // name adds the row's player.
    EXPECT_EQ(pressed->text(QAccessible::Name), "Update Name, " + player);
    EXPECT_EQ(button(*app, port)->text(), "Update Name");  // what the eye reads is unchanged
  }
}

TEST_F(AppQtTest, FocusStartsInTheFirstEntryAndTabWalksEntriesAndButtons) {
  auto app = make_app();
  show(*app);
  EXPECT_EQ(QApplication::focusWidget(), entry(*app, 0));
  std::vector<QWidget*> expected;
  for (int port = 0; port < AppCore::PORTS; ++port) {
    // The focus already stands in entry 0, so that one comes last. With four ports the walk is
    // button 0, entry 1, button 1 and so on to button 3, then entry 0: eight steps.
    if (port > 0) expected.push_back(entry(*app, port));
    expected.push_back(button(*app, port));
  }
  expected.push_back(entry(*app, 0));  // round again
  for (QWidget* next : expected) {
    // The key goes to whichever widget has the focus now, so each step starts where the one before
    // ended.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), next)
        << QApplication::focusWidget()->metaObject()->className();
  }
}

TEST_F(AppQtTest, EntriesAndLabelsAreBoundToTheirValues) {
  auto app = make_app();
  show(*app);
  // The binding is tried in both directions: typing and deleting reach the value key by key, and
  // setting a value changes what the widget shows.
  QTest::keyClicks(entry(*app, 2), "Zed");
  EXPECT_EQ(app->get_field("Player 3"), "Zed");
  QTest::keyClick(entry(*app, 2), Qt::Key_Backspace);
  EXPECT_EQ(app->get_field("Player 3"), "Ze");

  app->set_field("Player 2", "Bo");
  EXPECT_EQ(entry(*app, 1)->text(), "Bo");
  app->set_field("Emulator", "Found. \"quorrix-standin\" (712)");
  EXPECT_EQ(value(*app, 8)->text(), "Found. \"quorrix-standin\" (712)");
}

TEST_F(AppQtTest, EachRowIsSentByItsButtonOrReturnInItsBoxAndTheStatusBarSaysWhatItDid) {
  enum class Press { kClick, kSpace, kReturn, kReturnInBox };
  struct Case {
    int port;
    Press press;
    const char* typed;
  };
  const std::vector<Case> cases = {
      {0, Press::kClick, "Ann"},      {1, Press::kSpace, "Bo"},
      {2, Press::kReturn, "Zed"},     {3, Press::kSpace, ""},  // an empty entry sends an empty name
      {1, Press::kReturnInBox, "Cy"}, {3, Press::kReturnInBox, "Di"},
  };
  auto app = make_app();
  show(*app);
  for (const Case& c : cases) {
    SCOPED_TRACE("port " + std::to_string(c.port));
    updates.clear();
    // Ports 1 and 3 come twice, so their boxes still hold an earlier name or may do so.
    entry(*app, c.port)->clear();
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
        // Space and Return are separate cases because a Qt push button handles them by different
        // rules: Space works on any button, while Return can depend on its default settings.
        QTest::keyClick(pressed, Qt::Key_Return);
        break;
      case Press::kReturnInBox:
        entry(*app, c.port)->setFocus();
        QTest::keyClick(entry(*app, c.port), Qt::Key_Return);
        break;
    }
    // The whole list is compared, so a press that sent its row twice would fail as well.
    EXPECT_EQ(updates, (std::vector<std::pair<int, std::string>>{{c.port, c.typed}}));
    EXPECT_EQ(app->outcome_label()->text().toStdString(),
              "Player " + std::to_string(c.port + 1) + ": sent " + c.typed);
  }
}

TEST_F(AppQtTest, FailedUpdateIsShownInTheStatusBarAndOnStderrAndTheWindowGoesOn) {
  auto app = std::make_unique<App>(
      Settings{}, emulator, [](AppCore&, Emulator&) {},
      [](Emulator&, int, const std::string&) -> std::string {
        throw Failure(FailureKind::kMissingOption, {std::string("tags")});
      });
  show(*app);
  BoxCloser closer;
  ::testing::internal::CaptureStderr();
  QTest::mouseClick(button(*app, 0), Qt::LeftButton);
  const std::string report = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(report.find("MissingOption"), std::string::npos) << report;
  EXPECT_EQ(app->outcome_label()->text(), "Player 1: not written: MissingOption('tags',)");
  // A box opened from the event loop would not be there right after the click; the short wait
  // gives it time to appear before `boxes` is found empty.
  QTest::qWait(50);
  EXPECT_TRUE(closer.boxes.empty());
  EXPECT_FALSE(app->exit_status().has_value());
  EXPECT_TRUE(app->isVisible());
}

TEST_F(AppQtTest, FirstPollRunsInsideTheConstructorAndThenEverySecond) {
  auto app = make_app();
  // No event loop has run since the window was made, so this poll can only have come from inside
  // the constructor.
  EXPECT_EQ(polls, 1);
  EXPECT_EQ(value(*app, 8)->text(), "Not Found.");
  QElapsedTimer clock;
  clock.start();
  EXPECT_TRUE(QTest::qWaitFor([&] { return polls == 2; }, 3000)) << polls;
  // The clock starts when the window is finished, a little after the timer was set, so the second
  // poll can come slightly before 1000 ms by this clock. A coarse Qt timer may also fire up to 5%
  // early. The limit of 900 leaves room for both.
  EXPECT_GE(clock.elapsed(), 900);
}

TEST_F(AppQtTest, FailedFirstPollShowsTheErrorBoxAndEndsBeforeTheLoop) {
  // Made before the window, because the box opens while the constructor is still running.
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

  // Longer than the interval of 1000 ms, so the queued run has fallen due by the time the count is
  // checked.
  QTest::qWait(1300);  // the run scheduled before the failure does not poll again
  EXPECT_EQ(polls, 1);
  EXPECT_EQ(closer.boxes.size(), 1U);
}

// The window carries Corvane's icon, in the small and the large sizes.
TEST(WindowIcon, IsCorvanesInEverySize) {
  Emulator emulator(Settings{}, {});
  App app(
      Settings{}, emulator, [](AppCore&, Emulator&) {},
      [](Emulator&, int, const std::string&) { return std::string(); });
  const QIcon icon = app.windowIcon();
  ASSERT_FALSE(icon.isNull());
  for (const int size : {16, 256}) {
    // A pixmap may come out smaller than asked for but is not scaled up, so getting the full 256
    // shows that the icon really has a drawing that large.
    EXPECT_EQ(icon.pixmap(QSize(size, size)).size(), QSize(size, size)) << size;
  }
  // Not Qt's stand-in: the drawing's blue corner-to-corner background.
  const QImage image = icon.pixmap(QSize(32, 32)).toImage();
  EXPECT_EQ(image.pixelColor(16, 4).name().toStdString(), "#1d5f8a");
}

// The real window with the driver's poll and update operations, against the stand-in
// emulator.
using testing::Standin;
using testing::StandinOptions;

// A private program name, so that stand-ins of tests running in parallel are not found.
std::string private_name() { return "qsw-" + std::to_string(::getpid()); }

std::string without_line(std::string text, const std::string& line) {
  // Looks for the line together with its line break and erases both, hence the + 1, so that no
  // blank line stays behind. Only the first match goes; a text without the line comes back
  // unchanged.
  const std::size_t at = text.find(line + "\n");
  if (at != std::string::npos) text.erase(at, line.size() + 1);
  return text;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The window and the emulator view the driver would build from `ini`.
class Session {
 public:
  // Follows the driver's order: the settings text is split into its parts, the emulator view is
  // built, then the window that refers to it. The window polls once in its constructor, so the
  // status rows can be read as soon as a Session exists.
  explicit Session(const std::string& ini) {
    Config config = build_config(ini);
    emulator_ = std::make_unique<Emulator>(std::move(config.process_config),
                                           std::move(config.supported_config));
    app_ = std::make_unique<App>(std::move(config.app_config), *emulator_, poll_emulator,
                                 update_and_describe);
  }

  App& app() { return *app_; }
  QString row(int grid_row) const {
    // Nothing is checked for null here: the status values exist once the window is built and sit
    // in a padding wrapper. player_cell accepts a widget with or without one.
    QWidget* placed = app_->grid()->itemAtPosition(grid_row, 1)->widget();
    return qobject_cast<QLabel*>(placed->layout()->itemAt(0)->widget())->text();
  }
  QString emulator_row() const { return row(8); }
  QString rom_row() const { return row(9); }
  QWidget* player_cell(int port, int column) const {
    QWidget* placed = app_->grid()->itemAtPosition(port + 2, column)->widget();
    return placed->layout() != nullptr ? placed->layout()->itemAt(0)->widget() : placed;
  }

 private:
  std::unique_ptr<Emulator> emulator_;  // outlives the window, as in the driver
  std::unique_ptr<App> app_;
};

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
    Standin standin(StandinOptions{.program_name = name});
    const std::string ini = c.edit(standin.ini_text());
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
  EXPECT_TRUE(standin.wait_for_tag(18, "Zed Q", std::chrono::seconds(2)));
  // Entry 18 has been seen to change, so the write is over and these checks need no wait: the
  // first player's entry and entry 17, next to the one written, must still be empty.
  EXPECT_TRUE(standin.wait_for_tag(corvane::player_tag(0), "", std::chrono::milliseconds(0)));
  EXPECT_TRUE(standin.wait_for_tag(17, "", std::chrono::milliseconds(0)));
}

TEST(StandinWindowTest, TheStatusBarSaysWhatEachPressDid) {
  for (const testing::ExpectedPress& press : testing::expected_presses()) {
    SCOPED_TRACE(press.situation);
    Standin standin(StandinOptions{.program_name = private_name()});
    Session session(press.edit(standin.ini_text()));
    // The game changes after the Session's first poll has seen the earlier one, so the press meets
    // a game that the status rows do not show yet.
    if (press.switch_rom) standin.switch_rom();
    qobject_cast<QLineEdit*>(session.player_cell(2, 1))
        ->setText(QString::fromStdString(press.typed));
    // click() runs the press at once, with no event loop turn in which a poll could notice
    // the new game first.
    qobject_cast<QPushButton*>(session.player_cell(2, 2))->click();
    // Whole in the label's keeping; shown whole, or its start when the window is narrower.
    const ElidedLabel* line = session.app().outcome_label();
    EXPECT_EQ(line->whole_text().toStdString(), press.line);
    EXPECT_TRUE(line->text() == line->whole_text() ||
                (line->text().endsWith(QChar(0x2026)) &&
                 line->whole_text().startsWith(line->text().chopped(1))))
        << line->text().toStdString();
    // The tag is checked as well as the line, so what the window says is held against what the
    // emulator really contains.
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
  // The limit is two poll intervals, so a poll falls due within it even if the last one has only
  // just passed.
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return session.emulator_row() == QString("Not Found."); }, 2000))
      << session.emulator_row().toStdString();
  EXPECT_EQ(session.rom_row(), "Not Found.");

  standin = std::make_unique<Standin>(StandinOptions{.program_name = name});
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return session.emulator_row() == found(*standin, name); }, 2000))
      << session.emulator_row().toStdString();
  EXPECT_EQ(session.rom_row(), "Supported. \"Stand-in ROM\"");
}

}  // namespace
}  // namespace corvane
