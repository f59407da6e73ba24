/*
 * Drives a GameSetup to its end as a dialogue: run a step, print its report, print the request,
 * wait for a line of input, and repeat while the setup is running. Requests and the finished
 * file's text go to `out`, while reports, progress and errors go to `err`. A complete setup gets
 * its exit status from save, an incomplete one from status_of or input_ended.
 */
#include "setup_command.h"

#include "base/failure.h"
#include "base/file_write.h"
#include "base/utf8.h"
#include "emulator/outcome_text.h"
#include "emulator/setup.h"
#include "exit_statuses.h"
#include "progress_line.h"

namespace corvane::cli {

namespace {

void print_report(const GameSetup& setup, std::ostream& err) {
  for (const std::string& line : setup.report()) err << line << "\n";
  err.flush();
}

// run_setup handles kRunning and kComplete before it calls this; their cases keep the switch
// complete.
int status_of(SetupEnd end) {
  switch (end) {
    case SetupEnd::kComplete:
      return 0;
    case SetupEnd::kNamesNowhere:
    case SetupEnd::kNoStableBase:
    case SetupEnd::kNoCheckWords:
      return kNoHit;
    case SetupEnd::kSeveralTables:
      return kSeveralHits;
    case SetupEnd::kRunning:
    case SetupEnd::kNotRunning:
    case SetupEnd::kUnusable:
      break;
  }
  return 1;
}

// What the input's end left undone: what was found and the step that was not taken.
int input_ended(const GameSetup& setup, std::ostream& err) {
  err << "Input ended before this step: " << GameSetup::request_text(setup.request())
      << "\nNothing is written. Found so far:\n";
  for (const std::string& line : setup.found_so_far()) err << "  " << line << "\n";
  return kInputEnded;
}

int save(const GameSetup& setup, const SetupCall& call, std::ostream& out, std::ostream& err) {
  if (!call.output) {
    out << setup.file_text();
    return 0;
  }
  const FileWrite written = write_new_file(*call.output, setup.file_text());
  switch (written.result) {
    case FileWrite::Result::kWritten:
      err << "Saved to " << utf8_text(*call.output)
          << ". Put it where Corvane reads corvane.ini (corvane-cli config names the places).\n";
      return 0;
    case FileWrite::Result::kExists:
      err << utf8_text(*call.output)
          << ": exists already; nothing written. Name a new file, or move that one away.\n";
      return kOutputExists;
    case FileWrite::Result::kFailed:
      break;
  }
  err << utf8_text(*call.output) << ": " << written.problem << "; nothing written.\n";
  return 1;
}

}  // namespace

int run_setup(const SetupCall& call, std::istream& in, std::ostream& out, std::ostream& err) {
  GameSetup setup(call.process, call.names, call.span);
  // The line of the step now running, null between steps. `progress` captures it by reference, so
  // one callback serves every step.
  ProgressLine* shown = nullptr;
  const GameSetup::Progress progress = [&shown](std::uint64_t done, std::uint64_t total) {
    if (shown != nullptr) shown->update(done, total);
  };
  const auto step = [&](auto&& run) {
    // A new object for each step restarts the one-second delay, and its destructor erases the line
    // before print_report writes to the same stream.
    ProgressLine line(err, "Searched", call.progress);
    shown = &line;
    run();
    // Cleared while `line` still exists, so that a later progress call finds null, not a destroyed
    // object.
    shown = nullptr;
  };
  step([&] { setup.start(progress); });
  print_report(setup, err);
  while (setup.end() == SetupEnd::kRunning) {
    // Flushed, so that a user or program behind a pipe sees it before setup waits.
    out << GameSetup::request_text(setup.request()) << std::endl;
    std::string answer;
    // The answer's text is not looked at: an empty line also continues, as does a last line
    // without a newline.
    if (!std::getline(in, answer)) return input_ended(setup, err);
    step([&] { setup.proceed(progress); });
    print_report(setup, err);
  }
  if (setup.end() != SetupEnd::kComplete) return status_of(setup.end());
  return save(setup, call, out, err);
}

}  // namespace corvane::cli
