// corvane-cli find: the "tags" offset of a game from the players' names it shows, for an
// emulator whose [process] section is configured. Only reads: it never writes to the
// emulator and never holds its threads, so the game may run meanwhile.
#ifndef CORVANE_TOOLS_CLI_FIND_COMMAND_H_
#define CORVANE_TOOLS_CLI_FIND_COMMAND_H_

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "emulator/emulator.h"
#include "exit_statuses.h"

namespace corvane::cli {

// How far past the memory base find searches unless told otherwise.
inline constexpr std::uint64_t kDefaultSpan = std::uint64_t{256} << 20;

// The bytes `text` gives for --span: a number as corvane.ini writes offsets, optionally
// followed by "K", "M" or "G" (KiB, MiB, GiB); nullopt when it is no positive number.
std::optional<std::uint64_t> parse_span(const std::string& text);

struct FindRequest {
  std::vector<std::string> names;  // players 1, 2, ... as the game shows them; 1 to 4
  std::uint64_t span = kDefaultSpan;
  // Show a progress line on `err` for a search that runs longer than a second.
  bool progress = false;
  // Look for the emulator's memory pointer ("base") rather than the tags; also when
  // [process] has no "base".
  bool find_base = false;
};

// One poll, then the search from the memory base through the readable mappings after it,
// up to `span` bytes. Prints the hits (at most 20, then how many more) with the "tags"
// each gives; for one hit, a ROM section to paste, and whether a section for that ROM in
// the configuration agrees. Without "crc1" or "crc2" in [process] it needs only "name",
// "base" and "module": the poll stops once the emulator is found, the "Game ROM" row is
// left out, and one hit gives its "tags" alone, the section's header (the ROM identifier)
// waiting for the check words. With no hit, what was searched and what to try. Returns 0
// for one hit, kNoHit, kSeveralHits, or 1 (with the reason on `err`).
int find_tags(Emulator& emulator, const FindRequest& request, std::ostream& out, std::ostream& err);

// For an emulator whose memory pointer is not known yet: searches all the memory the
// emulator may write for the names, then its image's writable data (the executable's, or
// the module's) for values of its pointer width that point at or below a table within
// the span. Prints each candidate as "base = 0x..." (an offset from the module base) with
// the tags it would give, the likeliest first, and how to confirm one. Returns 0 for one
// candidate, kNoHit for none, kSeveralHits for several, or 1.
int find_base(Emulator& emulator, const FindRequest& request, std::ostream& out, std::ostream& err);

}  // namespace corvane::cli

#endif  // CORVANE_TOOLS_CLI_FIND_COMMAND_H_
