/*
 * Works out a corvane.ini for an emulator from the names a game shows, in steps between which the
 * operator does what request_ asks. Each step calls attached first, because it refreshes the
 * mappings and pointer width that the searches use. Without "base", a pointer search is repeated
 * after a restart and the candidates that stay give tags_; with "base", the one table above the
 * memory base gives it. Snapshots with the first game, another, and the first again then yield the
 * check words, unless both were given. make_file writes the options out, and check_file reads the
 * emulator through them before the setup ends as complete.
 */
#include "emulator/setup.h"

#include <algorithm>
#include <limits>
#include <set>
#include <thread>
#include <utility>

#include "Vellox/memory_regions.h"
#include "base/file_read.h"
#include "base/quoted_name.h"
#include "config/literal.h"
#include "emulator/outcome_text.h"
#include "emulator/status.h"

namespace corvane {

namespace {

// As corvane.ini writes an offset, which is how every address here is shown too.
std::string hex(Address value) { return format_offset(static_cast<std::int64_t>(value)); }

std::string names_text(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + quoted_name(name);
  return text;
}

// Cuts at either kind of slash, since an image may carry a Unix or a Windows path; a path without
// one comes back whole.
std::string file_name(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Only a count of exactly 1 takes `one`, so 0 reads "0 candidates". The words may include a verb,
// as "tag table holds " does, to keep it in agreement.
std::string count_text(std::uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

// `process` is moved from before emulator_ is built, so emulator_ takes the member process_
// instead; that needs process_ declared ahead of emulator_ in the class.
GameSetup::GameSetup(Settings process, std::vector<std::string> names, std::uint64_t span)
    : process_(std::move(process)), names_(std::move(names)), span_(span), emulator_(process_, {}) {
  // Checks the names as a search would take them.
  (void)TagPattern(names_);
}

std::string_view GameSetup::request_text(SetupRequest request) {
  switch (request) {
    case SetupRequest::kRestartSameGame:
      return "Restart the emulator, load the same game and show the names again, then press "
             "Enter.";
    case SetupRequest::kLoadAnotherGame:
      return "Load another game (restarting the emulator is fine), then press Enter.";
    case SetupRequest::kFirstGameAgain:
      return "Load the first game again and show the names, then press Enter.";
    case SetupRequest::kNone:
      break;
  }
  return {};
}

// The span is clamped before the cast because the cast alone would wrap: with a 32-bit size_t, a
// span of 0x100000000 would be shown as 0.
std::string GameSetup::span_text() const {
  // A 32-bit Corvane reaches no further than its size_t counts anyway.
  return describe_size(static_cast<std::size_t>(
      std::min<std::uint64_t>(span_, std::numeric_limits<std::size_t>::max())));
}

// The reader keeps a reference to the handle inside emulator.proc, so proc must be set when it is
// made, and must neither be replaced nor go away while the reader is in use.
MemoryReader memory_reader(const Emulator& emulator) {
  return [&handle = emulator.proc->handle](Address at, void* into, std::size_t size) {
    if (vellox::os::ReadMemoryBlock(handle, at, into, size)) return true;
    // A failed read has two meanings. If the process has ended, the throw stops the whole search,
    // which would otherwise go on over zeros and report that nothing was found.
    if (!vellox::os::ProcessIsRunning(handle)) {
      throw Failure(FailureKind::kEmulatorEndedInSearch, {});
    }
    // The process still runs, so only this range is unreadable: false lets read_region try again
    // page by page and zero just the pages that fail.
    return false;
  };
}

MemoryReader GameSetup::reader() const { return memory_reader(emulator_); }

// Ends the setup for good: proceed does nothing but clear the report after this. `why` is left
// empty when the report already holds the reason, or when the setup succeeded.
void GameSetup::stop(SetupEnd end, std::string why) {
  end_ = end;
  step_ = Step::kEnded;
  request_ = SetupRequest::kNone;
  if (!why.empty()) report_.push_back(std::move(why));
}

// Sets only what the operator is told; the caller sets step_ to the step that handles the answer,
// and the two must match.
void GameSetup::ask(SetupRequest request) { request_ = request; }

// Later code dereferences emulator_.proc and emulator_.exe unchecked on the strength of a true
// result. On false the reason is in the report but step_ and request_ are untouched, so the caller
// chooses between ending and letting the operator try again.
bool GameSetup::attached() {
  if (!emulator_.process_is_running() || !emulator_.exe) {
    report_.push_back("Emulator: " + describe_not_running(emulator_));
    return false;
  }
  // Listed anew at each step, because a restarted emulator has its memory mapped elsewhere.
  if (!vellox::os::ListMemoryRegions(emulator_.proc->handle, regions_)) {
    report_.push_back("The emulator's mappings cannot be listed (" +
                      vellox::os::DescribeError(vellox::os::LastError()) + ").");
    return false;
  }
  // An unknown width becomes 0 and is refused here, since find_pointer_candidates scans anything
  // other than 8 as four-byte values and multiplies by the width to get offsets.
  const std::optional<std::size_t> width = emulator_.proc->pointer_size(*emulator_.exe);
  pointer_size_ = width.value_or(0);
  if (pointer_size_ == 0) {
    report_.push_back(
        "The emulator's executable has no ELF or PE header that tells its "
        "pointer size.");
    return false;
  }
  report_.push_back("Emulator: Found. " + quoted_name(emulator_.proc->name) + " (" +
                    std::to_string(emulator_.proc->pid) + ")");
  return true;
}

// Several tables are acceptable here, unlike in table_from_base, because the pointer search and
// the restart can still narrow them down. An empty result means that stop has already been called,
// so the caller just returns.
std::optional<std::vector<Address>> GameSetup::find_tables(const Progress& progress) {
  const TagSearchReport found = search_tags(TagPattern(names_), emulated_memory(regions_), 0,
                                            vellox::os::kMaxAddress, reader(), progress);
  if (found.hit_count == 0) {
    stop(SetupEnd::kNamesNowhere,
         "No tag table holds " + names_text(names_) +
             " in the emulator's writable memory. Try: the names exactly as the game shows "
             "them, a second name (player 2's), or the screen where the game shows the names "
             "(its lobby, say).");
    return std::nullopt;
  }
  report_.push_back(count_text(found.hit_count, "tag table holds ", "tag tables hold ") +
                    names_text(names_) + ".");
  return found.hits;
}

std::optional<Address> GameSetup::table_from_base(const Progress& progress) {
  const Bytes base = emulator_.get_emu_base();
  const Address memory_base = Emulator::little_endian(base);
  // A base whose length differs from the pointer size was not read in full, and 0 means that no
  // memory is set up yet; either would send the search to a meaningless address.
  if (!emulator_.pointer_size || base.size() != *emulator_.pointer_size || memory_base == 0) {
    stop(SetupEnd::kUnusable,
         "Memory base: unknown or 0 at \"base\" of [process]; nothing searched. Load a game, or "
         "remove \"base\" so that setup finds it.");
    return std::nullopt;
  }
  // The span is cut to the room left above the base, so the sum cannot overflow. With 0x1000 bytes
  // left and a span of 0x2000, the search ends at kMaxAddress.
  const Address end =
      memory_base + std::min<std::uint64_t>(span_, vellox::os::kMaxAddress - memory_base);
  const TagSearchReport found =
      search_tags(TagPattern(names_), regions_, memory_base, end, reader(), progress);
  if (found.hit_count == 0) {
    stop(SetupEnd::kNamesNowhere, "No tag table holds " + names_text(names_) + " within " +
                                      span_text() + " of the memory base " + hex(memory_base) +
                                      ".");
    return std::nullopt;
  }
  // No restart follows on this path to tell tables apart, so a second hit ends the setup instead
  // of leaving a guess in tags_.
  if (found.hit_count > 1) {
    std::string places;
    for (const Address hit : found.hits) places += " " + hex(hit);
    stop(SetupEnd::kSeveralTables, count_text(found.hit_count, "place holds", "places hold") +
                                       " the names:" + places +
                                       ". Try another name, or a second name (player 2's).");
    return std::nullopt;
  }
  // The hit is player 1's entry, while "tags" counts to the start of the table, so the entries
  // before it are taken off. If the hit lay 0x5400 above the base and those entries took 0x3C0
  // bytes, tags would be 0x5040.
  tags_ = static_cast<std::int64_t>(found.hits.front() - memory_base) -
          kFirstPlayerTag * Emulator::kTagEntrySize;
  return found.hits.front();
}

std::vector<vellox::os::ModuleFile> GameSetup::modules_now() const {
  std::vector<vellox::os::ModuleFile> modules = vellox::os::ListModuleFiles(emulator_.proc->handle);
  // A Windows program under Wine: its own image and the configured module are Windows
  // images, which the system's list of mapped files does not name.
  const auto add_missing = [&](Address base, const std::string& path) {
    // Compared by load address, not by path, because one image may be listed under another
    // spelling of its name and must not appear twice.
    const bool listed = std::any_of(modules.begin(), modules.end(),
                                    [&](const auto& module) { return module.base == base; });
    if (!listed) modules.push_back({path, base});
  };
  add_missing(*emulator_.exe, emulator_.proc->name);
  if (emulator_.module_base && !emulator_.modules_named.empty()) {
    add_missing(*emulator_.module_base, emulator_.modules_named.front().path);
  }
  return modules;
}

// Modules are listed again because `image` may have been recorded before a restart. The executable
// is recognised by its load address, and module_value gives an empty text for it.
std::string GameSetup::module_option(const std::string& image) const {
  const std::vector<vellox::os::ModuleFile> modules = modules_now();
  std::vector<std::string> paths;
  std::string executable;
  for (const vellox::os::ModuleFile& module : modules) {
    paths.push_back(module.path);
    if (module.base == *emulator_.exe) executable = module.path;
  }
  // The image as it is named now, should the emulator have moved since.
  const auto now = std::find_if(paths.begin(), paths.end(),
                                [&](const std::string& path) { return same_image(path, image); });
  return module_value(now == paths.end() ? image : *now, executable, paths);
}

// Relies on regions_ from the latest attached call, while the modules are listed at this moment;
// both must describe the same run of the emulator.
std::vector<ImageData> GameSetup::images_now() {
  const auto size = [this](Address base) { return emulator_.proc->image_size(base); };
  std::vector<ImageData> images = images_data(regions_, modules_now(), size);
  // Known check words fix the image that base lies in: the module [process] names.
  if (process_.contains("crc1") && process_.contains("crc2") && emulator_.module_base) {
    // One "module" option serves "base" and both check words. A pointer found in another image
    // would need another load address, which would make the given check word offsets wrong, so
    // those images are dropped before the search.
    std::erase_if(images,
                  [&](const ImageData& image) { return image.base != *emulator_.module_base; });
  }
  return images;
}

PointerSearchReport GameSetup::search_pointers(const std::vector<Address>& tables) {
  return find_pointer_candidates(images_now(), regions_, tables, span_, pointer_size_, reader());
}

void GameSetup::start(const Progress& progress) {
  if (!attached()) {
    stop(SetupEnd::kNotRunning, "");
    return;
  }
  // Kept so that after_restart can tell a new process from the one seen here.
  first_pid_ = emulator_.proc->pid;
  first_exe_ = *emulator_.exe;
  if (process_.contains("base")) {
    if (!table_from_base(progress)) return;
    report_.push_back("tags = " + format_offset(*tags_) +
                      ", from the memory base that \"base\" gives.");
    // The check words must count from the same load address as the given "base", so only the image
    // at that address is compared between games.
    for (const vellox::os::ModuleFile& module : modules_now()) {
      if (module.base == *emulator_.module_base) word_images_ = {module.path};
    }
    if (process_.contains("crc1") && process_.contains("crc2")) {
      make_file();
      return;
    }
    // Must be taken before the operator is asked for another game, as it is the first of the three
    // states that after_first_again compares.
    first_words_ = snapshots();
    step_ = Step::kAfterAnotherGame;
    ask(SetupRequest::kLoadAnotherGame);
    return;
  }
  const std::optional<std::vector<Address>> tables = find_tables(progress);
  if (!tables) return;
  const PointerSearchReport pointers = search_pointers(*tables);
  if (pointers.count == 0) {
    stop(SetupEnd::kNoStableBase,
         "No value in the writable data of the emulator's executable or its libraries points "
         "into the memory that holds the table, at most " +
             span_text() + " below it. Try a wider --span.");
    return;
  }
  // The list is capped at PointerSearchReport::kKept while the count is not: of 10000 found, 4096
  // are kept for comparison and the messages still say 10000.
  candidates_ = pointers.candidates;
  candidate_count_ = pointers.count;
  report_.push_back("Memory pointer: " + count_text(pointers.count, "candidate", "candidates") +
                    "; a restart tells which stay.");
  step_ = Step::kAfterRestart;
  ask(SetupRequest::kRestartSameGame);
}

// The report is cleared first, so it holds the lines of this step alone.
void GameSetup::proceed(const Progress& progress) {
  report_.clear();
  switch (step_) {
    case Step::kAfterRestart:
      after_restart(progress);
      return;
    case Step::kAfterAnotherGame:
      after_another_game();
      return;
    case Step::kAfterFirstAgain:
      after_first_again();
      return;
    case Step::kFirst:
      start(progress);
      return;
    case Step::kEnded:
      return;
  }
}

void GameSetup::after_restart(const Progress& progress) {
  // Returns without stop, so the step and its request stand and the operator can start the
  // emulator and press Enter again.
  if (!attached()) return;
  // Both must match to call it the same process: the system may give a new process the old number,
  // and a different load address then still shows the restart.
  if (emulator_.proc->pid == first_pid_ && *emulator_.exe == first_exe_) {
    report_.push_back("The emulator runs on as the same process (" + std::to_string(first_pid_) +
                      "): end it, start it again and load the same game.");
    return;
  }
  const std::optional<std::vector<Address>> tables = find_tables(progress);
  if (!tables) return;
  const PointerSearchReport again = search_pointers(*tables);
  // Table addresses from the two runs cannot be compared, so candidates are matched by image,
  // offset and tags. Only the kept candidates of each search take part.
  std::vector<PointerCandidate> stayed = stable_candidates(candidates_, again.candidates);
  if (stayed.empty()) {
    stop(SetupEnd::kNoStableBase,
         "None of the " + count_text(candidate_count_, "candidate", "candidates") +
             " for the memory pointer stayed when the emulator started again: this emulator "
             "keeps it where setup does not look (behind another pointer, say).");
    return;
  }
  // A single value can be a candidate for several tables. For example, 0x10000000 below tables at
  // 0x10005000 and 0x10009000 counts twice, with tags 0x4000 apart, and nothing here tells which
  // table is the game's.
  std::set<Address> pointed;
  for (const PointerCandidate& candidate : stayed) pointed.insert(candidate.table);
  candidates_ = std::move(stayed);
  if (pointed.size() > 1) {
    std::set<std::int64_t> tags;
    for (const PointerCandidate& candidate : candidates_) tags.insert(candidate.tags);
    std::string listed;
    for (const std::int64_t value : tags) listed += " " + format_offset(value);
    stop(SetupEnd::kSeveralTables,
         count_text(candidates_.size(), "candidate", "candidates") +
             " for the memory pointer stayed, pointing below " + std::to_string(pointed.size()) +
             " tables and giving different tags:" + listed +
             ". Several tables hold the names: try another name, or a second name (player "
             "2's).");
    return;
  }
  // One table: pointers to other places below it (an allocator's records, a larger
  // mapping's start) give other tags; the likeliest decides, and the file is checked.
  tags_ = candidates_.front().tags;
  // tags_ was copied from the first candidate, so that one survives and the list cannot become
  // empty, which the uses of front() below depend on. The number removed is added back for the
  // total in the message.
  const std::size_t elsewhere = std::erase_if(
      candidates_, [this](const PointerCandidate& candidate) { return candidate.tags != *tags_; });
  report_.push_back("Memory pointer: " + std::to_string(candidates_.size() + elsewhere) + " of " +
                    count_text(candidate_count_, "candidate", "candidates") +
                    " stayed; tags = " + format_offset(*tags_) +
                    (elsewhere == 0 ? std::string(".")
                                    : ", from the likeliest; " + std::to_string(elsewhere) +
                                          " that point elsewhere below the table are left out."));
  // The images that hold the candidates, the likeliest first: the check words lie in one.
  word_images_.clear();
  for (const PointerCandidate& candidate : candidates_) {
    if (std::find(word_images_.begin(), word_images_.end(), candidate.image) ==
        word_images_.end()) {
      word_images_.push_back(candidate.image);
    }
  }
  if (process_.contains("crc1") && process_.contains("crc2")) {
    // With the check words given, no comparison of games will choose an image, so the likeliest
    // candidate's image is taken.
    chosen_image_ = candidates_.front().image;
    make_file();
    return;
  }
  first_words_ = snapshots();
  step_ = Step::kAfterAnotherGame;
  ask(SetupRequest::kLoadAnotherGame);
}

// The result runs parallel to word_images_, whatever order the modules are listed in. The call
// blocks its thread for the pauses that snapshot_words asks for.
std::vector<WordSnapshot> GameSetup::snapshots() {
  const std::vector<ImageData> images = images_now();
  // One entry for each of word_images_, with no data where the image is gone.
  std::vector<ImageData> looked_at;
  for (const std::string& path : word_images_) {
    const auto image = std::find_if(images.begin(), images.end(), [&](const ImageData& data) {
      return same_image(data.path, path);
    });
    // A placeholder instead of a skip: leaving the entry out would shift the later ones, and
    // after_first_again would compare words of different images under one index.
    looked_at.push_back(image == images.end() ? ImageData{path, 0, {}} : *image);
  }
  return snapshot_words(looked_at, regions_, pointer_size_, reader(),
                        [](std::chrono::milliseconds time) { std::this_thread::sleep_for(time); });
}

// Nothing here verifies that the game is a different one; if it is the same, the lack of differing
// words shows it in the next step.
void GameSetup::after_another_game() {
  if (!attached()) return;
  other_words_ = snapshots();
  step_ = Step::kAfterFirstAgain;
  ask(SetupRequest::kFirstGameAgain);
}

void GameSetup::after_first_again() {
  if (!attached()) return;
  const std::vector<WordSnapshot> again = snapshots();
  // Images come likeliest pointer first, and the first one with a usable pair wins, so a less
  // likely image is tried only when those before it give none.
  for (std::size_t i = 0; i < word_images_.size(); ++i) {
    const std::vector<CheckWord> words =
        differing_words(first_words_[i], other_words_[i], again[i]);
    std::vector<CheckWordPair> pairs = rank_check_word_pairs(words);
    // A single differing word has no second one to pair with, so lone_word_pairs gets the three
    // snapshots as well, and its result replaces the ranking's.
    if (words.size() == 1)
      pairs = lone_word_pairs(words.front(), first_words_[i], other_words_[i], again[i]);
    if (pairs.empty()) continue;
    pairs_ = std::move(pairs);
    chosen_image_ = word_images_[i];
    report_.push_back("Check words: " + count_text(pairs_.size(), "pair", "pairs") +
                      " of words tell the games apart in " + quoted_name(file_name(chosen_image_)) +
                      ".");
    make_file();
    return;
  }
  stop(SetupEnd::kNoCheckWords,
       "No two words of the emulator's data that stay still tell the two games apart and come "
       "back with the first. Check that another game was loaded, then run setup again.");
}

// Needs tags_ to be set, and chosen_image_ and candidates_ unless "base" was given, and pairs_
// unless both check words were.
void GameSetup::make_file() {
  // [process] as it was given, with what was found.
  Settings process = process_;
  if (!process_.contains("base")) {
    // Takes the first, and so likeliest, candidate in the image of the check words, since all
    // offsets count from one module. There is a match because chosen_image_ was copied from a
    // candidate on every path without a given "base".
    const auto base = std::find_if(candidates_.begin(), candidates_.end(),
                                   [&](const auto& c) { return c.image == chosen_image_; });
    const std::string module = module_option(base->image);
    // An empty text stands for the executable, which needs no "module" option.
    if (!module.empty()) process["module"] = module;
    process["base"] = hex(base->offset);
  }
  // The two words work as a pair, so if only one was given, both are replaced by the pair found.
  if (!process_.contains("crc1") || !process_.contains("crc2")) {
    process["crc1"] = hex(pairs_.front().crc1.offset);
    process["crc2"] = hex(pairs_.front().crc2.offset);
  }
  file_ = "# Made by corvane-cli setup from the names " + names_text(names_) + ".\n[process]\n";
  // An option that is absent is skipped, and only those setup added get an explanation; those the
  // operator gave are written back bare.
  const auto option = [&](const std::string& key, const char* comment) {
    const auto value = process.find(key);
    if (value == process.end()) return;
    if (!process_.contains(key) && comment != nullptr) file_ += std::string("# ") + comment + "\n";
    file_ += key + " = " + value->second + "\n";
  };
  option("name", "The emulator's executable.");
  option("module", "The library whose load address the offsets below count from.");
  option("base", "Where the pointer to the emulated memory lies, from that load address.");
  option("crc1", "Where the two check words that tell which game is loaded lie.");
  option("crc2", nullptr);
  // The remaining options given in [process] follow, so that none is lost from the file.
  for (const auto& entry : process) {
    if (entry.first != "name" && entry.first != "module" && entry.first != "base" &&
        entry.first != "crc1" && entry.first != "crc2") {
      option(entry.first, nullptr);
    }
  }
  check_file(process);
}

// Uses a fresh Emulator made from the options to be written, so a wrong offset or module shows up
// here even though setup's own emulator_ is attached. Completes file_ with the game's section on
// the way.
void GameSetup::check_file(const Settings& process) {
  // The identifier as Corvane will read it, with the first game loaded.
  // One attach serves both: the identifier read first, then the poll with its section.
  Emulator checked(process, {});
  // An invalid ROM alone is no failure, because no game is listed yet at this point; what matters
  // is that both check words could be read.
  if (!checked.rom_is_valid() &&
      (checked.crc1.empty() || checked.crc1 == Emulator::kUnreadableWord ||
       checked.crc2 == Emulator::kUnreadableWord)) {
    stop(SetupEnd::kUnusable,
         "The check words cannot be read with the file made: " + describe_not_running(checked));
    return;
  }
  const std::string rom_id = checked.crc1 + "-" + checked.crc2;
  const std::string tags = format_offset(*tags_);
  file_ +=
      "\n# The game whose names were shown, by its check words. Put its name after \"name "
      "=\" as the window should show it.\n[" +
      rom_id + "]\nname = " + rom_id +
      "\n# Where its table of name tags starts in the emulated memory.\ntags = " + tags + "\n";
  // The section can only be added now that the identifier is known; read_status then judges the
  // game as it would with the finished file.
  checked.supported_config = {{rom_id, {{"name", rom_id}, {"tags", tags}}}};
  const StatusRows rows = read_status(checked);
  const std::string stored =
      checked.rom_id.empty() ? std::string() : checked.read_name(player_tag(0));
  // Encoding and decoding gives the form the game stores, so a name that was cut to fit still
  // compares equal to what is read back. Only player 1's name is compared, and names_ must not be
  // empty.
  const std::string expected = Emulator::decode_name(Emulator::encode_name(names_.front()));
  if (rows.failure || !rows.game_rom.starts_with("Supported.") || stored != expected) {
    stop(SetupEnd::kUnusable,
         "The file made does not check: Game ROM: " + rows.game_rom +
             (stored == expected ? "" : "; player 1's name is not at its tags") +
             ". Nothing is saved.");
    // The text was complete by now, so it is dropped to leave nothing that could be saved.
    file_.clear();
    return;
  }
  report_.push_back("Checked with the first game loaded: Game ROM: " + rows.game_rom);
  stop(SetupEnd::kComplete, "");
}

// Usable at any step, also after a failure: each line appears only once its value is known. The
// candidates are those of the last search that left some, so after a restart that confirmed none
// they are still the earlier ones.
std::vector<std::string> GameSetup::found_so_far() const {
  std::vector<std::string> lines;
  if (emulator_.proc) lines.push_back("name = " + emulator_.proc->name);
  if (tags_) lines.push_back("tags = " + format_offset(*tags_));
  if (!process_.contains("base") && !candidates_.empty()) {
    lines.push_back("base: " + count_text(candidates_.size(), "candidate", "candidates") +
                    " left, the likeliest at " + hex(candidates_.front().offset) + " in " +
                    quoted_name(file_name(candidates_.front().image)));
  }
  return lines;
}

}  // namespace corvane
