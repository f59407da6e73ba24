/*
 * Carries out the two searches of find. find_tags polls the emulator, takes its memory base, lists
 * its mappings and scans a span from that base for the players' names, then turns a single hit
 * into a "tags" offset and a ROM section to paste. find_base needs no configured base: it runs the
 * first step of GameSetup and prints the memory pointers that step proposes. Results go to `out`
 * and reasons for not searching to `err`, and both functions return the exit status. The helpers
 * after the poll rely on what it left in the Emulator, so read_status has to come first.
 */
#include "find_command.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "Vellox/memory_regions.h"
#include "base/failure.h"
#include "base/quoted_name.h"
#include "byte_count.h"
#include "config/literal.h"
#include "config/messages.h"
#include "config/settings.h"
#include "emulator/outcome_text.h"
#include "emulator/setup.h"
#include "emulator/status.h"
#include "emulator/tag_search.h"
#include "missing_check_words.h"
#include "progress_line.h"

namespace corvane::cli {

namespace {

// Caps the printed lists of both hits and candidates; what lies beyond it is only counted.
constexpr std::size_t kHitsShown = 20;

std::string address_text(Address address) {
  return format_offset(static_cast<std::int64_t>(address));
}

// The "tags" offset that puts player 1's entry (16) at `hit`.
std::int64_t tags_of(Address hit, Address memory_base) {
  // Signed, because a hit fewer than 16 entries above the memory base gives a negative offset. A
  // hit 0x5000 above the base gives 0x5000 less 16 times kTagEntrySize.
  return static_cast<std::int64_t>(hit - memory_base) - kFirstPlayerTag * Emulator::kTagEntrySize;
}

std::string names_text(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) {
    if (!text.empty()) text += ", ";
    text += quoted_name(name);
  }
  return text;
}

// The memory base, when it reads in full and is not 0; else nullopt after saying why on
// `err`.
std::optional<Address> readable_memory_base(Emulator& emulator, std::ostream& err) {
  // This test also guards the dereference of pointer_size below.
  if (!emulator.pointer_size || !emulator.module_base) {
    err << "Memory base: unknown (the module is not loaded, or its header does not tell its "
           "pointer size); nothing searched. corvane-cli status tells more.\n";
    return std::nullopt;
  }
  const Bytes base = emulator.get_emu_base();
  const Address value = Emulator::little_endian(base);
  // The length is judged before the value: if 8 bytes are expected and fewer arrive, the base is
  // reported as unreadable, even when the bytes that came are all 0.
  if (base.size() != *emulator.pointer_size || value == 0) {
    err << "Memory base: " << (base.size() != *emulator.pointer_size ? "unreadable" : "0")
        << "; nothing searched. Load a game and try again; if it stays so, \"base\" in "
           "[process] is wrong for this emulator.\n";
    return std::nullopt;
  }
  return value;
}

void print_covered(const TagSearchReport& report, std::ostream& out) {
  out << "Searched " << byte_count(report.bytes_searched) << " in " << report.mappings_searched
      << (report.mappings_searched == 1 ? " mapping" : " mappings");
  // Unreadable mappings are mentioned only inside this part, as a share of the bytes that could
  // not be read.
  if (report.bytes_unreadable != 0) {
    out << "; " << byte_count(report.bytes_unreadable) << " could not be read";
    if (report.mappings_unreadable != 0) {
      out << " (" << report.mappings_unreadable
          << (report.mappings_unreadable == 1 ? " mapping" : " mappings")
          << " the emulator may not read)";
    }
  }
  out << ".\n";
}

void print_hits(const TagSearchReport& report, Address memory_base, std::ostream& out) {
  const std::size_t shown = std::min(report.hits.size(), kHitsShown);
  for (std::size_t i = 0; i < shown; ++i) {
    out << "  " << address_text(report.hits[i])
        << "  tags = " << format_offset(tags_of(report.hits[i], memory_base)) << "\n";
  }
  // The remainder is taken from hit_count rather than from the size of the list, so the total
  // stays right even if the report keeps fewer hits than it counted. With 50 counted and 20 shown,
  // it says 30 more.
  if (report.hit_count > shown) out << "  and " << report.hit_count - shown << " more\n";
}

// The ROM section to paste for the game now loaded, and whether the configuration's own
// section for it agrees.
void print_section(const Emulator& emulator, std::int64_t tags, std::ostream& out) {
  const std::string unreadable(Emulator::kUnreadableWord);
  // Without usable check words there is no identifier to look up, so a section with placeholders
  // in its header is printed and the comparison with the configuration is skipped.
  if (emulator.crc1 == unreadable || emulator.crc2 == unreadable || emulator.crc1.empty()) {
    out << "\nThe check words could not be read, so the ROM identifier of this game is "
           "unknown; with \"crc1\" and \"crc2\" right, its section is:\n\n[<crc1>-<crc2>]\n"
           "name = \ntags = "
        << format_offset(tags) << "\n";
    return;
  }
  const std::string rom_id = emulator.crc1 + "-" + emulator.crc2;
  out << "\nFor corvane.ini, with the game's name after \"name =\":\n\n"
      << "[" << rom_id << "]\nname = \ntags = " << format_offset(tags) << "\n";
  const auto listed = emulator.supported_config.find(rom_id);
  if (listed == emulator.supported_config.end()) return;
  const auto configured = listed->second.find("tags");
  // A missing "tags" and one that does not parse both end as nullopt and get the same message. A
  // usable one is compared as a number, so the way it is written in the file does not matter.
  const std::optional<std::int64_t> number =
      configured == listed->second.end() ? std::nullopt : parse_integer_literal(configured->second);
  out << "\n" << rom_id << " is listed already";
  if (!number) {
    out << ", without a usable \"tags\".\n";
  } else if (*number == tags) {
    out << "; its tags = " << configured->second << " agrees.\n";
  } else {
    out << "; its tags = " << configured->second << " does not agree: replace it with "
        << format_offset(tags) << ".\n";
  }
}

// search_tags through the emulator's handle, with a progress line when asked.
TagSearchReport search(const Emulator& emulator, const TagPattern& pattern,
                       const std::vector<vellox::os::MemoryRegion>& regions, Address from,
                       Address to, bool show_progress, std::ostream& err) {
  // Declared before the search because the callback holds a reference to it; it has to outlive the
  // call.
  ProgressLine progress(err, "Searched", show_progress);
  return search_tags(
      pattern, regions, from, to, memory_reader(emulator),
      [&progress](std::uint64_t done, std::uint64_t total) { progress.update(done, total); });
}

// The emulator's mappings; nullopt after saying why on `err`.
std::optional<std::vector<vellox::os::MemoryRegion>> mappings(const Emulator& emulator,
                                                              std::ostream& err) {
  std::vector<vellox::os::MemoryRegion> regions;
  if (vellox::os::ListMemoryRegions(emulator.proc->handle, regions)) return regions;
  err << "The emulator's mappings cannot be listed ("
      << vellox::os::DescribeError(vellox::os::LastError()) << "); nothing searched.\n";
  return std::nullopt;
}

// Has no closing punctuation, since the message that uses it continues the sentence.
constexpr const char* kTryOtherNames =
    "Try: the name exactly as the game shows it, another player's name, a second name "
    "(player 2's), or the screen where the game shows the names (its lobby, say)";

// Why `candidate` is where it stands among the candidates, for the line above it.
std::string reasons(const PointerCandidate& candidate) {
  // The distance shown is the table's address less the pointer's value: a table at 0x9000 with a
  // pointer to 0x8000 is 0x1000 below player 1's entry.
  std::string text = "points at " + address_text(candidate.value) + ", " +
                     format_offset(static_cast<std::int64_t>(candidate.table - candidate.value)) +
                     " below player 1's entry; tags = " + format_offset(candidate.tags) + "; ";
  if (candidate.equal_run == 1) return text + "a value alone";
  return text + "one of " + std::to_string(candidate.equal_run) +
         " equal values side by side (a table's entries may all equal it for now)";
}

// The candidates, the likeliest first, each as lines to paste into [process], and how to
// tell which is the one.
void print_candidates(const GameSetup& setup, std::ostream& out) {
  const std::vector<PointerCandidate>& candidates = setup.base_candidates();
  out << "Candidates for the memory pointer, the likeliest first; paste the lines of one into "
         "[process]:\n";
  for (std::size_t i = 0; i < std::min(candidates.size(), kHitsShown); ++i) {
    const PointerCandidate& candidate = candidates[i];
    out << "\n# " << i + 1 << ": " << reasons(candidate) << "\n";
    // An empty answer means that no module line belongs to this candidate, so its lines to paste
    // are then just "base".
    const std::string module = setup.module_option(candidate.image);
    if (!module.empty()) out << "module = " << module << "\n";
    out << "base = " << format_offset(static_cast<std::int64_t>(candidate.offset)) << "\n";
  }
  if (candidates.size() > kHitsShown) {
    out << "\n# and " << candidates.size() - kHitsShown << " more\n";
  }
  out << "\nTo confirm one: restart the emulator with the same game and run find --find-base "
         "again. The memory pointer keeps its module, its base and the tags it gives; only "
         "where it points changes with each start. corvane-cli setup does this for you, and "
         "finds the check words too.\n";
}

}  // namespace

// Reads a size with an optional K, M or G, in powers of 1024: "64M" becomes 64 shifted left by 20,
// which is 67108864. Lower-case letters are not taken as units and stay in the text given to the
// literal parser. Returns nullopt for text that is no number, for zero and negative values, and
// for a size that does not fit in 64 bits.
std::optional<std::uint64_t> parse_span(const std::string& text) {
  std::string number = text;
  unsigned shift = 0;
  if (!number.empty()) {
    const char unit = number.back();
    shift = unit == 'K' ? 10 : unit == 'M' ? 20 : unit == 'G' ? 30 : 0;
    if (shift != 0) number.pop_back();
  }
  const std::optional<std::int64_t> value = parse_integer_literal(number);
  if (!value || *value <= 0) return std::nullopt;
  const auto bytes = static_cast<std::uint64_t>(*value);
  // Tested before shifting, since the shift would silently drop the high bits. With G the largest
  // number accepted is 17179869183; one more would be 2 to the power 64.
  if (bytes > (std::numeric_limits<std::uint64_t>::max() >> shift)) return std::nullopt;
  return bytes << shift;
}

// Returns 1 when something prevents the search, kNoHit or kSeveralHits when the names do not
// settle on one place, and 0 for exactly one.
int find_tags(Emulator& emulator, const FindRequest& request, std::ostream& out,
              std::ostream& err) {
  const TagPattern pattern(request.names);
  const std::optional<std::vector<std::string>> checked =
      missing_check_words(emulator.process_config, err);
  if (!checked) return 1;
  const std::vector<std::string>& missing = *checked;
  const StatusRows rows = read_status(emulator);
  // Without the check words the poll stops once it has found the emulator, which is all
  // that the search needs.
  if (rows.failure && (missing.empty() || rows.failure->kind() != FailureKind::kMissingOption)) {
    err << check_error_message(*rows.failure) << "\n";
    return 1;
  }
  // A poll can end without a failure that stops the command and still have found no emulator; the
  // later steps use its process handle, so this has to be settled here.
  if (!emulator.proc || !emulator.exe) {
    err << "Emulator: " << describe_not_running(emulator) << " Nothing searched.\n";
    return 1;
  }
  out << "Emulator: " << rows.emulator << "\n";
  if (missing.empty()) out << "Game ROM: " << rows.game_rom << "\n";
  const std::optional<Address> memory_base = readable_memory_base(emulator, err);
  if (!memory_base) return 1;
  out << "Memory base: " << address_text(*memory_base) << "\n";

  const auto regions = mappings(emulator, err);
  if (!regions) return 1;
  // The span is cut to the room left below kMaxAddress before it is added, so a very large --span
  // ends the search at that limit instead of wrapping round.
  const Address end =
      *memory_base + std::min<std::uint64_t>(request.span, vellox::os::kMaxAddress - *memory_base);
  const TagSearchReport report =
      search(emulator, pattern, *regions, *memory_base, end, request.progress, err);
  print_covered(report, out);
  const std::string names = names_text(request.names);
  if (report.hit_count == 0) {
    out << "No tag table holds " << names << " within " << byte_count(request.span)
        << " of the memory base.\n"
        << kTryOtherNames << "; a wider --span when the emulated memory is larger.\n";
    return kNoHit;
  }
  out << (report.hit_count == 1 ? "One tag table holds " : "Tag tables holding ") << names
      << ", player 1's entry at:\n";
  print_hits(report, *memory_base, out);
  if (report.hit_count > 1) {
    // More names make the pattern stricter, so that is the first advice while fewer than kPlayers
    // are given; with all of them given, only less common names can help.
    out << report.hit_count << " places fit. "
        << (request.names.size() < static_cast<std::size_t>(kPlayers)
                ? "Name the next player too (corvane-cli find NAME1 NAME2 ...), or give "
                  "the players names that are less common.\n"
                : "Give the players names that are less common, then run find again.\n");
    return kSeveralHits;
  }
  // Exactly one hit remains here, as none and several have returned above.
  const std::int64_t tags = tags_of(report.hits.front(), *memory_base);
  // The offset is known without the check words, so this still counts as success; only the section
  // header has to wait.
  if (!missing.empty()) {
    out << "\nThe ROM section's header, the game's ROM identifier, comes once \"crc1\" and "
           "\"crc2\" are in [process] (corvane-cli setup finds them, as do find --save and "
           "--compare). Its tags:\n\ntags = "
        << format_offset(tags) << "\n";
    return 0;
  }
  print_section(emulator, tags, out);
  return 0;
}

int find_base(Emulator& emulator, const FindRequest& request, std::ostream& out,
              std::ostream& err) {
  // setup's first step, which looks for the memory pointer in every image's data.
  Settings process = emulator.process_config;
  // Removed from a local copy, so the emulator's own configuration keeps its "base".
  process.erase("base");
  GameSetup setup(process, request.names, request.span);
  {
    // The block ends the progress line before the report is printed, while `setup` lives on
    // outside it for its results.
    ProgressLine progress(err, "Searched", request.progress);
    setup.start(
        [&progress](std::uint64_t done, std::uint64_t total) { progress.update(done, total); });
  }
  if (setup.end() == SetupEnd::kNotRunning) {
    for (const std::string& line : setup.report()) err << line << "\n";
    err << "Nothing searched.\n";
    return 1;
  }
  for (const std::string& line : setup.report()) out << line << "\n";
  if (setup.base_candidates().empty()) {
    // With no candidate, the way setup ended picks the status: several tables count as several
    // hits, an unusable setup as an error, and the rest as no hit.
    return setup.end() == SetupEnd::kSeveralTables ? kSeveralHits
           : setup.end() == SetupEnd::kUnusable    ? 1
                                                   : kNoHit;
  }
  print_candidates(setup, out);
  // All candidates are printed either way, but only a single one is a clear answer; two or more
  // give kSeveralHits.
  return setup.base_candidates().size() == 1 ? 0 : kSeveralHits;
}

}  // namespace corvane::cli
