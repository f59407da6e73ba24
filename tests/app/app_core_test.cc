// The window's behaviour without a toolkit: a recording front end stands in for Qt.
#include "app/app_core.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/failure.h"
#include "emulator/emulator.h"
#include "expected_window.h"

namespace corvane {
namespace {

// Records what the core asks of its front end, in order, in `log`.
class RecordingApp : public AppCore {
 public:
  RecordingApp(Emulator& emu, PollCallback poll, UpdateCallback update, Settings config = {})
      : AppCore(std::move(config), emu, std::move(poll), std::move(update)) {}

  // Runs the pending scheduled task, as the event loop would when it falls due.
  void run_pending() {
    ASSERT_FALSE(pending.empty());
    // The task is moved out and its slot erased before it runs, because a poll task schedules the
    // next one: that push_back may move the vector's storage while the function is still running.
    // A test that looks at `pending` after the call sees only what is still to come.
    auto task = std::move(pending.front());
    pending.erase(pending.begin());
    task();
  }

  // Every override below writes to this one list, and the fixture's poll callback adds to it too,
  // so a single comparison proves both what happened and in which order.
  std::vector<std::string> log;
  std::vector<std::function<void()>> pending;

 protected:
  // Queues without running. Running the task at once would make poll_loop call itself without end,
  // as each run schedules another.
  void schedule(int milliseconds, std::function<void()> task) override {
    log.push_back("schedule " + std::to_string(milliseconds));
    pending.push_back(std::move(task));
  }
  void field_changed(const std::string& key, const std::string& value) override {
    log.push_back("field " + key + "=" + value);
  }
  void show_error(const std::string& title, const std::string& text) override {
    log.push_back("error " + title + ": " + text);
  }
  void show_info(const std::string& title, const std::string& text) override {
    log.push_back("info " + title + ": " + text);
  }
  void leave_event_loop(int status) override { log.push_back("leave " + std::to_string(status)); }
  void outcome_changed(const std::string& line) override { log.push_back("outcome " + line); }
};

class AppCoreTest : public ::testing::Test {
 protected:
  Emulator emulator{Settings{}, SupportedRoms{}};
  std::vector<std::string> polls;  // what each poll saw, appended to the app's log too
  std::vector<std::string> updates;
  // The downcast holds because the apps given this callback are RecordingApps. Addresses are
  // compared, not contents, to prove that the core passes on the very emulator it was built with.
  AppCore::PollCallback poll = [this](AppCore& app, Emulator& emu) {
    auto& recording = static_cast<RecordingApp&>(app);
    recording.log.push_back(&emu == &emulator ? "poll" : "poll with a foreign emulator");
  };
  // Records port and name, so port 2 with "Zed Q" is kept as "2:Zed Q", and returns a text the
  // test can find again in the outcome line, here "said 2".
  AppCore::UpdateCallback update = [this](Emulator& emu, int port, const std::string& name) {
    updates.push_back((&emu == &emulator ? "" : "foreign ") + std::to_string(port) + ":" + name);
    return "said " + std::to_string(port);
  };
};

TEST_F(AppCoreTest, RowsFormTheWindowGrid) {
  RecordingApp app(emulator, poll, update);
  const std::vector<testing::ExpectedCell>& table = testing::expected_grid();
  const std::vector<Cell> cells = app.build_rows();
  ASSERT_EQ(cells.size(), table.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    const testing::ExpectedCell& want = table[i];
    const Cell& got = cells[i];
    SCOPED_TRACE("cell " + std::to_string(i) + " \"" + want.text + "\"");
    EXPECT_EQ(got.kind, want.kind);
    EXPECT_EQ(got.row, want.row);
    EXPECT_EQ(got.column, want.column);
    EXPECT_EQ(got.column_span, want.span);
    EXPECT_EQ(got.text, want.text);
    EXPECT_EQ(got.port, want.port);
    EXPECT_EQ(got.pad_left, want.padding.left);
    EXPECT_EQ(got.pad_right, want.padding.right);
    EXPECT_EQ(got.pad_top, want.padding.top);
    EXPECT_EQ(got.pad_bottom, want.padding.bottom);
    EXPECT_EQ(got.anchor_left, want.anchor_left);
  }
  // After the build the counter stands one past the last row, so it equals the number of rows in
  // the frame.
  EXPECT_EQ(app.row_index, testing::expected_frame().rows);
  EXPECT_EQ(app.variables, testing::expected_first_texts());
  EXPECT_STREQ(AppCore::TITLE, testing::kExpectedTitle);
}

// A given row overrides the running counter and also resets it, whether it lies ahead of the
// earlier rows or behind them. The rows asked for here are 12, 0, 20 and 3; the last call gives
// none and carries on from the counter.
TEST_F(AppCoreTest, BuildersHonourAnExplicitRow) {
  RecordingApp app(emulator, poll, update);
  const std::vector<Cell> heading = app.header("Later", 12);
  EXPECT_EQ(heading[0].row, 12);
  EXPECT_EQ(heading[0].pad_top, 24);  // only a heading on row 0 has no space above
  // A heading takes two rows, its text and a second cell beneath it, so one placed on row 12
  // leaves the counter at 14.
  EXPECT_EQ(heading[1].row, 13);
  EXPECT_EQ(app.row_index, 14);

  EXPECT_EQ(app.header("Top", 0)[0].pad_top, 0);

  const std::vector<Cell> row = app.editor(1, "Guest", 20);
  for (const Cell& cell : row) EXPECT_EQ(cell.row, 20);
  EXPECT_EQ(app.row_index, 21);
  // An empty string instead of an exception shows that the editor has registered its key:
  // get_field throws for a key that no builder has made.
  EXPECT_EQ(app.get_field("Guest"), "");

  app.status("Link", "Down", 3);
  EXPECT_EQ(app.row_index, 4);
  EXPECT_EQ(app.get_field("Link"), "Down");
  app.status("Spare");
  EXPECT_EQ(app.row_index, 5);
  EXPECT_EQ(app.get_field("Spare"), "");
}

TEST_F(AppCoreTest, NextPollIsScheduledBeforeThePollRuns) {
  RecordingApp app(emulator, poll, update);
  app.poll_loop(AppCore::kPollMilliseconds);
  // The next run is already queued when the callback starts. A poll that fails therefore leaves a
  // queued run behind, which must then do nothing; the next test checks that.
  EXPECT_EQ(app.log, (std::vector<std::string>{"schedule 1000", "poll"}));
  ASSERT_EQ(app.pending.size(), 1U);

  app.log.clear();
  app.run_pending();  // the timer falls due: the cycle repeats in the same order
  EXPECT_EQ(app.log, (std::vector<std::string>{"schedule 1000", "poll"}));
  // One task was taken out and one put in, so the cycle keeps a single timer and does not pile
  // them up.
  EXPECT_EQ(app.pending.size(), 1U);
}

TEST_F(AppCoreTest, FailedFirstPollEndsTheProgramBeforeTheLoopAndPollsNoMore) {
  RecordingApp app(
      emulator,
      [](AppCore& core, Emulator&) {
        // A value set just before the failure must survive it. The key exists only because
        // build_rows runs before poll_loop below; without that, set_field would throw.
        core.set_field("Emulator", "Found.");
        core.fail("checking went wrong");
      },
      update);
  app.build_rows();
  app.poll_loop(AppCore::kPollMilliseconds);
  EXPECT_EQ(app.log, (std::vector<std::string>{"schedule 1000", "field Emulator=Found.",
                                               "error Corvane: checking went wrong", "leave 1"}));
  EXPECT_EQ(app.exit_status(), 1);
  EXPECT_EQ(app.get_field("Emulator"), "Found.");  // kept while the box is shown

  // The run scheduled before the failure falls due (say while the box is open): nothing.
  app.log.clear();
  app.run_pending();
  EXPECT_TRUE(app.log.empty());
  EXPECT_TRUE(app.pending.empty());

  // A later quit does not turn the failure into a normal end.
  app.quit_app();
  // On its own quit_app gives status 0, as the menu test shows, so the 1 here means that the first
  // status set is the one that stays.
  EXPECT_EQ(app.exit_status(), 1);
}

TEST_F(AppCoreTest, UpdateButtonSendsItsRowTextToItsPortAndShowsWhatThatDid) {
  RecordingApp app(emulator, poll, update);
  app.build_rows();
  app.set_field("Player 1", "Ann");
  app.set_field("Player 2", "Bo");
  app.set_field("Player 3", "Zed Q");
  // The set_field calls have logged field lines; dropping them leaves only what the presses cause.
  app.log.clear();
  EXPECT_EQ(app.outcome_line(), "");
  // "Player 4" left empty: an empty name is still sent.
  for (int port = 0; port < AppCore::PORTS; ++port) app.press_update(port);
  EXPECT_EQ(updates, (std::vector<std::string>{"0:Ann", "1:Bo", "2:Zed Q", "3:"}));
  // The core puts the row's label and a colon before whatever the callback returned. Labels count
  // from 1 and ports from 0, so port 2 gives "Player 3: said 2".
  EXPECT_EQ(app.log,
            (std::vector<std::string>{"outcome Player 1: said 0", "outcome Player 2: said 1",
                                      "outcome Player 3: said 2", "outcome Player 4: said 3"}));
  EXPECT_EQ(app.outcome_line(), "Player 4: said 3");

  // A poll leaves the line alone; the next press replaces it, even with the same words.
  app.poll_loop(AppCore::kPollMilliseconds);
  EXPECT_EQ(app.outcome_line(), "Player 4: said 3");
  app.log.clear();
  app.press_update(3);
  // A field skips a value it already holds, but an outcome is announced again even when unchanged,
  // so the front end hears of each press.
  EXPECT_EQ(app.log, std::vector<std::string>{"outcome Player 4: said 3"});
}

// Names sent to an emulator that has ended are gone: the line about the last press gives
// way; before any press there is nothing to take back.
TEST_F(AppCoreTest, AnotherEmulatorProcessReplacesTheLastPressLine) {
  RecordingApp app(emulator, poll, update);
  app.build_rows();
  app.emulator_found_anew();
  EXPECT_EQ(app.outcome_line(), "");
  EXPECT_TRUE(app.log.empty());
  app.press_update(0);
  app.log.clear();
  app.emulator_found_anew();
  EXPECT_EQ(app.outcome_line(), "A new emulator process was found: send the names again.");
  EXPECT_EQ(app.log, std::vector<std::string>{"outcome " + app.outcome_line()});
}

struct FitCase {
  const char* label;
  std::string typed;
  std::string held;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the label in its messages
// instead of the raw bytes of the case.
void PrintTo(const FitCase& c, std::ostream* out) { *out << c.label; }

class FitName : public ::testing::TestWithParam<FitCase> {};

// A name box holds what a write keeps: 20 characters, each counted once however many
// bytes it takes.
TEST_P(FitName, KeepsTheFirstTwentyCharacters) {
  EXPECT_EQ(AppCore::fit_name(GetParam().typed), GetParam().held);
}

// The label becomes the test's name, so it must be unique and made of letters and digits.
// BeyondTheBmp has 19 letters and one four-byte character: 20 characters in 23 bytes are held and
// xyz goes. A byte that is no UTF-8 counts as one character: after 19 letters the first FF is
// number 20 and the second is cut. Blanks count like letters and are not trimmed.
INSTANTIATE_TEST_SUITE_P(
    Names, FitName,
    ::testing::Values(FitCase{"Empty", "", ""}, FitCase{"Blanks", "   ", "   "},
                      FitCase{"Twenty", "Abcdefghijklmnopqrst", "Abcdefghijklmnopqrst"},
                      FitCase{"TwentyOne", "Abcdefghijklmnopqrstu", "Abcdefghijklmnopqrst"},
                      FitCase{"BlanksPastTwenty", std::string(25, ' '), std::string(20, ' ')},
                      // Two-byte letters count once: twenty of them are 40 bytes.
                      FitCase{"NonAscii",
                              [] {
                                std::string s;
                                for (int i = 0; i < 21; ++i) s += "\xC3\xAB";
                                return s;
                              }(),
                              [] {
                                std::string s;
                                for (int i = 0; i < 20; ++i) s += "\xC3\xAB";
                                return s;
                              }()},
                      // Four bytes outside the Basic Multilingual Plane, kept whole.
                      FitCase{"BeyondTheBmp", "Abcdefghijklmnopqrs\xF0\x9F\x98\x80xyz",
                              "Abcdefghijklmnopqrs\xF0\x9F\x98\x80"},
                      FitCase{"ByteThatIsNoUtf8", std::string(19, 'a') + "\xFF\xFF",
                              std::string(19, 'a') + "\xFF"}),
    [](const auto& test) { return std::string(test.param.label); });

TEST_F(AppCoreTest, EachNameBoxSaysWhyItTakesAtMostTwentyCharacters) {
  RecordingApp app(emulator, poll, update);
  int entries = 0;
  for (const Cell& cell : app.build_rows()) {
    if (cell.kind != Cell::Kind::kEntry) continue;
    ++entries;
    EXPECT_EQ(cell.tooltip, AppCore::kNameTip);
  }
  // Without this count the loop would pass even if no entry had been built.
  EXPECT_EQ(entries, AppCore::PORTS);
}

TEST_F(AppCoreTest, FailedUpdateIsShownInTheStatusBarAndOnOneStderrLineAndTheWindowGoesOn) {
  struct Case {
    std::string name;
    std::function<void()> thrower;
    std::vector<std::string> expected_parts;
    std::string line;
  };
  // One case for each kind of exception: the program's own Failure, shown as its kind and
  // arguments; a standard exception, whose line break becomes a space so that the report stays on
  // one line; and a thrown int, which carries no text and gets a fixed phrase.
  const std::vector<Case> cases = {
      {"Failure",
       [] { throw Failure(FailureKind::kMissingOption, {std::string("tags")}); },
       {"Player 2", "MissingOption", "('tags',)"},
       "Player 2: not written: MissingOption('tags',)"},
      {"multi-line runtime error",
       [] { throw std::runtime_error("first\nsecond"); },
       {"Player 2", "first second"},
       "Player 2: not written: first second"},
      {"not a std::exception",
       [] { throw 42; },
       {"Player 2"},
       "Player 2: not written: the update failed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingApp app(emulator, poll, [&c](Emulator&, int, const std::string&) -> std::string {
      c.thrower();
      return "unreached";
    });
    app.build_rows();
    ::testing::internal::CaptureStderr();
    EXPECT_NO_THROW(app.press_update(1));
    const std::string report = ::testing::internal::GetCapturedStderr();
    // Needed for the next check to mean anything: on an empty report size() - 1 wraps round to
    // npos, which is also what find returns, and the two would compare equal.
    ASSERT_FALSE(report.empty());
    // The first line break must be the last character, so the report is exactly one line and is
    // properly ended.
    EXPECT_EQ(report.find('\n'), report.size() - 1) << report;
    for (const std::string& part : c.expected_parts) {
      EXPECT_NE(report.find(part), std::string::npos) << report;
    }
    EXPECT_FALSE(app.exit_status().has_value());
    EXPECT_EQ(app.log, std::vector<std::string>{"outcome " + c.line});  // no box, no end
  }
}

TEST_F(AppCoreTest, FieldsNotifyTheFrontEndAndUnknownKeysAreRejected) {
  RecordingApp app(emulator, poll, update, Settings{{"theme", "dark"}});
  app.build_rows();
  app.set_field("Game ROM", "Supported. \"Stand-in ROM\"");
  EXPECT_EQ(app.get_field("Game ROM"), "Supported. \"Stand-in ROM\"");
  EXPECT_EQ(app.log, (std::vector<std::string>{"field Game ROM=Supported. \"Stand-in ROM\""}));
  // What the widgets show already is not sent again; a change is.
  app.set_field("Game ROM", "Supported. \"Stand-in ROM\"");
  app.set_field("Game ROM", "Not Found.");
  EXPECT_EQ(app.log, (std::vector<std::string>{"field Game ROM=Supported. \"Stand-in ROM\"",
                                               "field Game ROM=Not Found."}));

  // Keys are matched exactly, case included: "Game Rom" is not "Game ROM". A misspelt key fails at
  // once instead of creating a field that no widget shows.
  EXPECT_THROW(app.set_field("Game Rom", "x"), std::out_of_range);
  EXPECT_THROW(app.get_field("Player 5"), std::out_of_range);

  // Settings differ from fields here: a missing one reads as empty and does not throw.
  EXPECT_EQ(app.get_config("theme"), "dark");
  EXPECT_EQ(app.get_config("missing"), "");
}

TEST_F(AppCoreTest, MenuItemsQuitAndShowAbout) {
  const std::vector<testing::ExpectedMenu>& table = testing::expected_menus();
  const std::vector<Menu> menus = AppCore::menus();
  ASSERT_EQ(menus.size(), table.size());
  for (std::size_t m = 0; m < table.size(); ++m) {
    SCOPED_TRACE(table[m].label);
    EXPECT_EQ(menus[m].label, table[m].label);
    EXPECT_EQ(menus[m].mnemonic, table[m].mnemonic);
    ASSERT_EQ(menus[m].items.size(), table[m].items.size());
    for (std::size_t i = 0; i < table[m].items.size(); ++i) {
      const testing::ExpectedMenuItem& want = table[m].items[i];
      const MenuItem& got = menus[m].items[i];
      SCOPED_TRACE(want.label);
      EXPECT_EQ(got.label, want.label);
      EXPECT_EQ(got.mnemonic, want.mnemonic);
      EXPECT_EQ(got.accelerator, want.accelerator);

      // A new app for each item, so that the log and the exit status come from that item alone.
      RecordingApp app(emulator, poll, update);
      ASSERT_NE(got.action, nullptr);
      (app.*got.action)();
      switch (want.action) {
        case testing::MenuAction::kAbout:
          EXPECT_EQ(app.log,
                    (std::vector<std::string>{"info Corvane (Beta): " + AppCore::about_text()}));
          EXPECT_FALSE(app.exit_status().has_value());
          break;
        case testing::MenuAction::kQuit:
          EXPECT_EQ(app.log, (std::vector<std::string>{"leave 0"}));
          EXPECT_EQ(app.exit_status(), 0);
          break;
      }
    }
  }
}

TEST(AboutTextTest, SaysWhatTheToolIsAndEndsWithACredit) {
  const std::string text = AppCore::about_text();
  const std::string lead =
      "This is an experimental tool for Quorrix 1.2.0+.\n\n"
      "This will only change the name of tags on your emulator.\n\n"
      "It's unknown if this causes desyncs. Your mileage may vary.\n\n";
  // With position 0, rfind can match only at the very start, so this is a prefix test. Being
  // fatal, it also keeps the substr below within the text.
  ASSERT_EQ(text.rfind(lead, 0), 0U) << text;
  // The release people quote when they ask for help, from the one place that sets it.
  EXPECT_EQ(text.substr(lead.size()), "Corvane " CORVANE_PROJECT_VERSION " \xC2\xB7 MIT licence");
}

}  // namespace
}  // namespace corvane
