/*
 * Finds candidate check words by comparing an emulator's memory under two games. Both commands
 * take their snapshot through the same helper, which gives up early when the emulator or its
 * mappings are unavailable. Saving writes the non-zero usable words as text, and comparing reads
 * that text back into a snapshot, keeps the words that differ from a fresh one, and ranks them in
 * pairs. The text file is the only state that passes between the two runs, so the writer and the
 * reader must agree on its format.
 */
#include "check_words.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

#include "Vellox/memory_regions.h"
#include "base/utf8.h"
#include "config/literal.h"
#include "emulator/check_word_search.h"
#include "emulator/outcome_text.h"
#include "emulator/setup.h"
#include "emulator/tag_search.h"
#include "exit_statuses.h"

namespace corvane::cli {

namespace {

// Counts the pairs listed after the likeliest one, which is printed apart.
constexpr std::size_t kShown = 20;

// The words of the data of the image that offsets count from (the executable's, or the
// module's), as setup looks at them: three looks over a second, still words that are no
// pointers. nullopt after saying why on `err`.
std::optional<WordSnapshot> still_words(Emulator& emulator, std::ostream& err) {
  // These checks guard the optionals dereferenced below: module_base and pointer_size are read
  // without another test.
  if (!emulator.process_is_running() || !emulator.exe || !emulator.module_base ||
      !emulator.pointer_size) {
    err << "Emulator: " << describe_not_running(emulator) << " Nothing read.\n";
    return std::nullopt;
  }
  std::vector<vellox::os::MemoryRegion> regions;
  if (!vellox::os::ListMemoryRegions(emulator.proc->handle, regions)) {
    err << "The emulator's mappings cannot be listed.\n";
    return std::nullopt;
  }
  const Address base = *emulator.module_base;
  const ImageData image{emulator.proc->name, base,
                        image_data_regions(regions, base, emulator.proc->image_size(base))};
  return snapshot_words(image, regions, *emulator.pointer_size, memory_reader(emulator),
                        [](std::chrono::milliseconds time) { std::this_thread::sleep_for(time); });
}

// Pads with zeros to at least `digits`: 0x1A2B with 8 gives 00001A2B, with 1 gives 1A2B. A longer
// value is never cut, and 16 digits fit the buffer.
std::string hex(std::uint64_t value, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "%0*llX", digits, static_cast<unsigned long long>(value));
  return text;
}

// The saved words, one block each, as a snapshot of the first game.
WordSnapshot read_saved(std::istream& saved) {
  WordSnapshot snapshot;
  std::uint64_t offset = 0;
  std::uint32_t value = 0;
  while (saved >> std::hex >> offset >> value) snapshot.blocks.push_back({offset, {value}, {true}});
  // Puts the blocks in offset order whatever the order of the lines in the file.
  std::sort(snapshot.blocks.begin(), snapshot.blocks.end(),
            [](const auto& a, const auto& b) { return a.offset < b.offset; });
  return snapshot;
}

// The distance is taken as crc2 minus crc1: 0x1000 and 0x1004 are side by side, while a crc2 that
// lies lower gives a negative distance through the signed cast.
std::string why(const CheckWordPair& pair) {
  std::string text =
      pair.side_by_side_alone ? "side by side, and no word beside them changed"
      : pair.crc2.offset - pair.crc1.offset == 4
          ? "side by side"
          : format_offset(static_cast<std::int64_t>(pair.crc2.offset - pair.crc1.offset)) +
                " apart";
  if (pair.printable) text += "; a word reads as text, as names and titles do";
  return text + ": " + hex(pair.crc1.first, 8) + " -> " + hex(pair.crc1.other, 8) + ", " +
         hex(pair.crc2.first, 8) + " -> " + hex(pair.crc2.other, 8);
}

// The reason goes on a line that starts with "#", so that the whole block can be pasted into the
// configuration.
void print_pair(const CheckWordPair& pair, std::ostream& out) {
  out << "# " << why(pair) << "\ncrc1 = 0x" << hex(pair.crc1.offset, 1) << "\ncrc2 = 0x"
      << hex(pair.crc2.offset, 1) << "\n";
}

}  // namespace

int save_check_words(Emulator& emulator, const std::filesystem::path& file, std::ostream& out,
                     std::ostream& err) {
  const std::optional<WordSnapshot> words = still_words(emulator, err);
  if (!words) return 1;
  // Opened only after the snapshot succeeded, because opening empties an existing file: a failed
  // read of the emulator leaves an earlier save intact.
  std::ofstream saved(file);
  std::size_t count = 0;
  for (const WordSnapshot::Block& block : words->blocks) {
    for (std::size_t i = 0; i < block.words.size(); ++i) {
      // Zero is what unused data holds; a check word is zero for one game in 2^32.
      if (!block.usable[i] || block.words[i] == 0) continue;
      // Words are 4 bytes wide: the third word (i = 2) of a block at 0x100 is saved at offset 108.
      // Both numbers are written without 0x and read back as hexadecimal.
      saved << hex(block.offset + i * 4, 1) << " " << hex(block.words[i], 8) << "\n";
      ++count;
    }
  }
  // A failed open or write leaves the stream in a failed state, so this one test after the flush
  // covers them all.
  if (!saved.flush()) {
    err << utf8_text(file) << ": cannot be written\n";
    return 1;
  }
  out << "Saved " << count << " words that stayed still over a second to " << utf8_text(file)
      << ".\nNext: load another game, then run corvane-cli find --compare " << utf8_text(file)
      << ".\n";
  return 0;
}

int compare_check_words(Emulator& emulator, const std::filesystem::path& file, bool all,
                        std::ostream& out, std::ostream& err) {
  // Opened before the emulator is read, so a wrong file name is reported without waiting for the
  // snapshot.
  std::ifstream saved_file(file);
  if (!saved_file) {
    err << utf8_text(file) << ": cannot be read\n";
    return 1;
  }
  const WordSnapshot saved = read_saved(saved_file);
  const std::optional<WordSnapshot> now = still_words(emulator, err);
  if (!now) return 1;
  // The first game is not loaded again here: its saved words stand for it.
  const std::vector<CheckWord> differing = differing_words(saved, *now, saved);
  std::vector<CheckWordPair> pairs = rank_check_word_pairs(differing);
  // A single differing word has no partner among the differing ones, so its pairs are sought with
  // the help of both snapshots.
  if (differing.size() == 1) pairs = lone_word_pairs(differing.front(), saved, *now, saved);
  if (pairs.empty()) {
    out << "No two words of the image's data tell the two games apart. Check that another "
           "game is loaded; the check words may lie in a library: name it as \"module\".\n";
    return kNoHit;
  }
  out << differing.size() << (differing.size() == 1 ? " word differs" : " words differ")
      << " between the two games. The likeliest pair, to paste into [process]:\n\n";
  print_pair(pairs.front(), out);
  // The extra one is the pair already printed: of 50 pairs, 21 count as shown, 20 of them in the
  // list below, and 29 are reported as more.
  const std::size_t shown = all ? pairs.size() : std::min(pairs.size(), kShown + 1);
  if (shown > 1) out << "\nOther pairs, the likeliest first:\n";
  for (std::size_t i = 1; i < shown; ++i) {
    out << "\n";
    print_pair(pairs[i], out);
  }
  if (shown < pairs.size()) {
    out << "\n# and " << pairs.size() - shown << " more (--all lists them)\n";
  }
  out << "\nPut a pair in [process] and load the first game again: corvane-cli status should "
         "show its identifier. corvane-cli setup also loads the first game again for you, "
         "which rules out words that do not come back.\n";
  return 0;
}

}  // namespace corvane::cli
