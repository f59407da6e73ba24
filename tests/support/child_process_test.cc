/*
 * Runs a small helper program as a child and checks what ChildProcess reports about it: arguments,
 * environment, piped lines, timeouts, exit status and a forced end. The helper's first argument
 * picks its mode and the rest are data for that mode. Reads and waits for the exit carry a
 * deadline or timeout, so a silent child fails a test instead of blocking it there.
 */
#include "child_process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::steady_clock;

// The helper's path goes in front as the program to start, so {"exit", "42"} becomes the path,
// "exit", "42".
std::vector<std::string> helper(std::vector<std::string> args) {
  args.insert(args.begin(), CORVANE_CHILD_HELPER_PATH);
  return args;
}

// Every line the child prints until its stdout ends (at most 10 s).
std::vector<std::string> all_lines(ChildProcess& child) {
  std::vector<std::string> lines;
  const auto deadline = steady_clock::now() + seconds(10);
  for (;;) {
    OutputLine line = child.read_line(deadline);
    // A timeout stops the loop just as the end of output does, so a stuck child shows up as
    // missing lines in the caller's comparison.
    if (line.status != OutputLine::Status::kLine) break;
    lines.push_back(std::move(line.text));
  }
  return lines;
}

// Arguments must arrive exactly, whatever the system does to pass them: on Windows they
// travel as one quoted command line.
TEST(ChildProcessTest, ArgumentsArriveUnchanged) {
  // These are the cases where quoting can go wrong: a space, nothing at all, an inner quotation
  // mark, backslashes in the middle, at the end or before a mark, and a tab.
  const std::vector<std::string> args = {"plain",         "with space", "",
                                         "quote\"inside", "trailing\\", "back\\\\slash",
                                         "\\\"",          "tab\there",  "--crc1"};
  std::vector<std::string> argv = {"args"};
  argv.insert(argv.end(), args.begin(), args.end());
  ChildProcess child(helper(argv), {.capture_output = true});
  EXPECT_EQ(all_lines(child), args);
  EXPECT_EQ(child.wait_for_exit(seconds(10)), 0);
}

TEST(ChildProcessTest, EnvironmentOverridesReachTheChild) {
  ChildProcess child(helper({"env", "CORVANE_CHILD_TEST"}),
                     {.env = {"CORVANE_CHILD_TEST=set by test"}, .capture_output = true});
  EXPECT_EQ(all_lines(child), std::vector<std::string>{"set by test"});
}

TEST(ChildProcessTest, InputLinesComeBackAndClosingInputEndsTheChild) {
  ChildProcess child(helper({"echo"}), {.capture_output = true, .pipe_input = true});
  // Both lines go out in one write, so one read from the pipe may bring both; the second must be
  // kept for the next read_line.
  ASSERT_TRUE(child.write_input("first\nsecond\n"));
  const auto deadline = steady_clock::now() + seconds(10);
  EXPECT_EQ(child.read_line(deadline).text, "first");
  EXPECT_EQ(child.read_line(deadline).text, "second");
  EXPECT_TRUE(child.running());
  child.close_input();
  EXPECT_EQ(all_lines(child), std::vector<std::string>{"eof"});
  EXPECT_EQ(child.wait_for_exit(seconds(10)), 3);
  EXPECT_FALSE(child.running());
}

TEST(ChildProcessTest, ReadLineTimesOutWhileTheChildIsSilent) {
  ChildProcess child(helper({"wait"}), {.capture_output = true, .pipe_input = true});
  const auto start = steady_clock::now();
  EXPECT_EQ(child.read_line(start + milliseconds(200)).status, OutputLine::Status::kTimeout);
  // Only the lower bound is checked, since a busy machine may return later but must not return
  // early.
  EXPECT_GE(steady_clock::now() - start, milliseconds(200));
  EXPECT_TRUE(child.running());
}

TEST(ChildProcessTest, ALastLineWithoutLineBreakIsReturnedAtTheEnd) {
  ChildProcess child(helper({"partial"}), {.capture_output = true});
  EXPECT_EQ(all_lines(child), std::vector<std::string>{"no line break"});
  // all_lines has already met the end; asking again must give kEnd at once, not a timeout.
  EXPECT_EQ(child.read_line(steady_clock::now() + seconds(1)).status, OutputLine::Status::kEnd);
}

TEST(ChildProcessTest, ExitStatusIsReported) {
  ChildProcess child(helper({"exit", "42"}));
  EXPECT_EQ(child.wait_for_exit(seconds(10)), 42);
}

TEST(ChildProcessTest, KillEndsTheChildWithTheSameStatusOnEverySystem) {
  ChildProcess child(helper({"wait"}), {.capture_output = true, .pipe_input = true});
  // A timeout of 0 is a poll, and no value means the child still runs.
  EXPECT_EQ(child.wait_for_exit(milliseconds(0)), std::nullopt);
  child.kill();
  EXPECT_FALSE(child.running());
  EXPECT_EQ(child.read_line(steady_clock::now() + seconds(5)).status, OutputLine::Status::kEnd);
  EXPECT_EQ(child.wait_for_exit(milliseconds(0)), 137);
}

TEST(ChildProcessTest, WritingToAChildThatEndedFailsWithoutHarm) {
  ChildProcess child(helper({"exit", "0"}), {.pipe_input = true});
  // The exit comes first because a living child still holds the read end, and the write could then
  // succeed or block.
  ASSERT_EQ(child.wait_for_exit(seconds(10)), 0);
  // Large enough to overrun any pipe buffer if the write were not refused.
  EXPECT_FALSE(child.write_input(std::string(1 << 20, 'x')));
}

TEST(ChildProcessTest, AMissingProgramCannotBeStarted) {
  EXPECT_THROW(ChildProcess({"/nonexistent/corvane-no-such-program"}), std::runtime_error);
}

}  // namespace
}  // namespace corvane::testing
