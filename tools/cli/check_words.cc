#include "check_words.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <thread>
#include <tuple>
#include <vector>

#include "Vellox/memory_regions.h"
#include "base/utf8.h"
#include "emulator/outcome_text.h"
#include "emulator/tag_search.h"
#include "find_command.h"

namespace corvane::cli {

namespace {

// The 32-bit words of one writable region of the image, and which of them stayed still.
struct Block {
  std::uint64_t offset = 0;  // of its first word, from the module base
  std::vector<std::uint32_t> words;
  std::vector<bool> still;
};

constexpr int kLooks = 3;
constexpr std::chrono::milliseconds kBetweenLooks{500};
constexpr std::size_t kShown = 20;

// The words of `region` now; false when it cannot be read in full.
bool read_block(const Emulator& emulator, const vellox::os::MemoryRegion& region,
                std::vector<std::uint32_t>& words) {
  words.resize(static_cast<std::size_t>(region.end - region.start) / 4);
  return vellox::os::ReadMemoryBlock(emulator.proc->handle, region.start, words.data(),
                                     words.size() * 4);
}

// The words of the image's writable data, each marked still when it held the same value
// at each of kLooks looks over a second: a check word stays while a game runs, where
// counters and timers move. nullopt after saying why on `err`.
std::optional<std::vector<Block>> still_words(Emulator& emulator, std::ostream& err) {
  if (!emulator.process_is_running() || !emulator.exe || !emulator.module_base) {
    err << "Emulator: " << describe_not_running(emulator) << " Nothing read.\n";
    return std::nullopt;
  }
  std::vector<vellox::os::MemoryRegion> regions;
  if (!vellox::os::ListMemoryRegions(emulator.proc->handle, regions)) {
    err << "The emulator's mappings cannot be listed.\n";
    return std::nullopt;
  }
  const auto data = image_data_regions(regions, *emulator.module_base,
                                       emulator.proc->image_size(*emulator.module_base));
  std::vector<Block> blocks;
  for (const vellox::os::MemoryRegion& region : data) {
    Block block{region.start - *emulator.module_base, {}, {}};
    if (!read_block(emulator, region, block.words)) continue;
    block.still.assign(block.words.size(), true);
    blocks.push_back(std::move(block));
  }
  std::vector<std::uint32_t> now;
  for (int look = 1; look < kLooks; ++look) {
    std::this_thread::sleep_for(kBetweenLooks);
    for (Block& block : blocks) {
      const Address start = *emulator.module_base + block.offset;
      vellox::os::MemoryRegion again;
      again.start = start;
      again.end = start + block.words.size() * 4;
      if (!read_block(emulator, again, now)) {
        block.still.assign(block.words.size(), false);
        continue;
      }
      for (std::size_t i = 0; i < now.size(); ++i) {
        if (now[i] != block.words[i]) block.still[i] = false;
      }
    }
  }
  return blocks;
}

std::string hex(std::uint64_t value, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "%0*llX", digits, static_cast<unsigned long long>(value));
  return text;
}

}  // namespace

int save_check_words(Emulator& emulator, const std::filesystem::path& file, std::ostream& out,
                     std::ostream& err) {
  const std::optional<std::vector<Block>> blocks = still_words(emulator, err);
  if (!blocks) return 1;
  std::ofstream saved(file);
  std::size_t count = 0;
  for (const Block& block : *blocks) {
    for (std::size_t i = 0; i < block.words.size(); ++i) {
      // Zero is what unused data holds; a check word is zero for one game in 2^32.
      if (!block.still[i] || block.words[i] == 0) continue;
      saved << hex(block.offset + i * 4, 1) << " " << hex(block.words[i], 8) << "\n";
      ++count;
    }
  }
  if (!saved.flush()) {
    err << utf8_text(file) << ": cannot be written\n";
    return 1;
  }
  out << "Saved " << count << " words that stayed still over a second to " << utf8_text(file)
      << ".\nNext: load another game, then run corvane-cli find --compare " << utf8_text(file)
      << ".\n";
  return 0;
}

int compare_check_words(Emulator& emulator, const std::filesystem::path& file, std::ostream& out,
                        std::ostream& err) {
  std::ifstream saved(file);
  if (!saved) {
    err << utf8_text(file) << ": cannot be read\n";
    return 1;
  }
  const std::optional<std::vector<Block>> blocks = still_words(emulator, err);
  if (!blocks) return 1;
  // offset, first game's word, this game's
  std::vector<std::tuple<std::uint64_t, std::uint32_t, std::uint32_t>> differing;
  std::uint64_t offset = 0;
  std::uint32_t before = 0;
  while (saved >> std::hex >> offset >> before) {
    for (const Block& block : *blocks) {
      if (offset < block.offset || offset % 4 != block.offset % 4) continue;
      const auto i = static_cast<std::size_t>((offset - block.offset) / 4);
      if (i < block.words.size() && block.still[i] && block.words[i] != before) {
        differing.emplace_back(offset, before, block.words[i]);
      }
    }
  }
  if (differing.empty()) {
    out << "No word of the image's data differs between the two games. Check that another "
           "game is loaded; the check words may lie in a library: name it as \"module\".\n";
    return kNoHit;
  }
  out << "Candidates for crc1 and crc2 (offset: first game's word, this game's), in "
         "address order:\n";
  for (std::size_t i = 0; i < std::min(differing.size(), kShown); ++i) {
    const auto& [at, first, now] = differing[i];
    out << "  0x" << hex(at, 1) << ": " << hex(first, 8) << " -> " << hex(now, 8) << "\n";
  }
  if (differing.size() > kShown) out << "  and " << differing.size() - kShown << " more\n";
  out << "Two of them, usually side by side, are crc1 and crc2. Put them in [process], load "
         "the first game again: corvane-cli status should show its identifier.\n";
  return 0;
}

}  // namespace corvane::cli
