// Setting up a game on an emulator nobody has configured, from the players' names it
// shows to a complete corvane.ini: the tag table, the memory pointer ("base", with the
// library it lies in) and the two check words. The user's part between the steps (start
// the emulator again, load another game) is a request that the caller shows, then calls
// proceed(). Only reads the emulator: it never writes to it and never holds it. The same
// steps serve corvane-cli setup and a window's assistant.
#ifndef CORVANE_EMULATOR_SETUP_H_
#define CORVANE_EMULATOR_SETUP_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings.h"
#include "emulator/check_word_search.h"
#include "emulator/emulator.h"
#include "emulator/pointer_search.h"
#include "emulator/tag_search.h"

namespace corvane {

// What the user is asked to do before the next step.
enum class SetupRequest {
  kNone,             // nothing: setup has ended
  kRestartSameGame,  // end the emulator, start it again with the same game
  kLoadAnotherGame,  // load another game (starting the emulator again is allowed)
  kFirstGameAgain,   // load the first game again
};

// Where setup stands.
enum class SetupEnd {
  kRunning,        // it waits for the user's part (request())
  kComplete,       // the file is complete and checked with the first game loaded
  kNotRunning,     // no emulator of the name could be attached
  kNamesNowhere,   // no tag table holds the names
  kSeveralTables,  // several tables remain, or candidates that give different "tags"
  kNoStableBase,   // no memory pointer at all, or none stayed when the emulator restarted
  kNoCheckWords,   // no pair of words tells the two games apart
  kUnusable,       // something else stops it (unreadable memory, the file does not check)
};

// Reads the memory of the emulator `emulator` has attached, a block at a time: true when
// all was read. Throws Failure "EmulatorEndedInSearch" once the emulator has ended, so that
// a search stops rather than try each page of what is left.
MemoryReader memory_reader(const Emulator& emulator);

class GameSetup {
 public:
  // How far past the memory base a table may lie, unless told otherwise.
  static constexpr std::uint64_t kDefaultSpan = std::uint64_t{256} << 20;

  // `process`: what [process] holds already ("name" at least), kept as it is; only what is
  // missing of "module"/"base" and "crc1"/"crc2" is found. `names`: players 1, 2, ... as
  // the game shows them, one to four, none empty (std::invalid_argument otherwise).
  GameSetup(Settings process, std::vector<std::string> names, std::uint64_t span = kDefaultSpan);

  // Told the bytes searched so far and the bytes to search, during a search.
  using Progress = SearchProgress;

  // The first step, with the first game loaded and its names shown: attaches, finds the
  // table and the candidates for what is missing.
  void start(const Progress& progress = {});

  // The user did what request() asked: the next step. A request that was not met (the
  // emulator did not start again, no other game came) is asked again, with why in report().
  void proceed(const Progress& progress = {});

  SetupRequest request() const { return request_; }
  SetupEnd end() const { return end_; }

  // The line that asks for `request`, ending in "then press Enter.".
  static std::string_view request_text(SetupRequest request);

  // What the last step found or why it stopped, a line each, for the user.
  const std::vector<std::string>& report() const { return report_; }

  // With end() kComplete, the whole corvane.ini: [process], then the game's section.
  const std::string& file_text() const { return file_; }

  // What is known so far, as lines of "option = value" (for a setup that stopped early).
  std::vector<std::string> found_so_far() const;

  // The candidates left for "base", the likeliest first (after the restart, those that
  // stayed), and the check-word pairs of the image chosen: for a caller that lists them.
  const std::vector<PointerCandidate>& base_candidates() const { return candidates_; }
  const std::vector<CheckWordPair>& check_word_pairs() const { return pairs_; }

  // The value of the option "module" that names `image` (a candidate's), empty for the
  // emulator's executable, as module_value makes it from the emulator's modules now.
  // Needs the emulator attached, as after start().
  std::string module_option(const std::string& image) const;

 private:
  enum class Step { kFirst, kAfterRestart, kAfterAnotherGame, kAfterFirstAgain, kEnded };

  // Attaches (again); false after saying why, with the request left to be asked again.
  bool attached();
  // The names' tables in memory the emulator writes; their addresses, or nullopt after
  // ending setup with why.
  std::optional<std::vector<Address>> find_tables(const Progress& progress);
  // The table from the memory base that [process] gives ("base" known).
  std::optional<Address> table_from_base(const Progress& progress);
  PointerSearchReport search_pointers(const std::vector<Address>& tables);
  // The images of the emulator now, with their data, as the searches read them.
  std::vector<ImageData> images_now();
  // Every module of the emulator now (ListModuleFiles), with the executable's image and the
  // configured module where the system lists them apart.
  std::vector<vellox::os::ModuleFile> modules_now() const;
  // A snapshot of each image that may hold the check words.
  std::vector<WordSnapshot> snapshots();
  void after_restart(const Progress& progress);
  void after_another_game();
  void after_first_again();
  void make_file();
  // Reads the check words with the file's [process], adds the game's section, and checks
  // the whole as corvane-cli status would.
  void check_file(const Settings& process);
  void stop(SetupEnd end, std::string why);
  void ask(SetupRequest request);

  MemoryReader reader() const;
  // How far below a table its memory base may lie, as people read sizes.
  std::string span_text() const;

  Settings process_;
  std::vector<std::string> names_;
  std::uint64_t span_;
  Emulator emulator_;
  Step step_ = Step::kFirst;
  SetupRequest request_ = SetupRequest::kNone;
  SetupEnd end_ = SetupEnd::kRunning;
  std::vector<std::string> report_;
  std::string file_;

  std::vector<vellox::os::MemoryRegion> regions_;  // of the emulator, as the last step saw it
  std::size_t pointer_size_ = 0;
  // The process the first step saw, to tell that it was started again.
  std::int64_t first_pid_ = -1;
  Address first_exe_ = 0;
  // Candidates for base: the first step's, then those that stayed.
  std::vector<PointerCandidate> candidates_;
  std::uint64_t candidate_count_ = 0;
  std::optional<std::int64_t> tags_;
  // Images that may hold the check words (that of base), the likeliest first, and their
  // words with the first game, the other, and the first again.
  std::vector<std::string> word_images_;
  std::vector<WordSnapshot> first_words_;
  std::vector<WordSnapshot> other_words_;
  std::vector<CheckWordPair> pairs_;
  std::string chosen_image_;
};

}  // namespace corvane

#endif  // CORVANE_EMULATOR_SETUP_H_
