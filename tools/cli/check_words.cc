#include "check_words.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include "Vellox/memory_regions.h"
#include "base/utf8.h"
#include "emulator/outcome_text.h"
#include "emulator/tag_search.h"
#include "find_command.h"

namespace corvane::cli {

namespace {

// Offset from the module base -> the 32-bit word there.
using Words = std::map<std::uint64_t, std::uint32_t>;

constexpr int kLooks = 3;
constexpr std::chrono::milliseconds kBetweenLooks{500};
constexpr std::size_t kShown = 20;

// The words of the image's writable data now, by their offset from `module_base`.
Words read_words(const Emulator& emulator, const std::vector<vellox::os::MemoryRegion>& data,
                 Address module_base) {
  Words words;
  std::vector<std::uint8_t> bytes;
  for (const vellox::os::MemoryRegion& region : data) {
    bytes.resize(static_cast<std::size_t>(region.end - region.start));
    if (!vellox::os::ReadMemoryBlock(emulator.proc->handle, region.start, bytes.data(),
                                     bytes.size())) {
      continue;
    }
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
      std::uint32_t word = 0;
      std::memcpy(&word, bytes.data() + i, 4);
      words[region.start + i - module_base] = word;
    }
  }
  return words;
}

// The words that held the same value at each of kLooks looks over a second: a check
// word stays while a game runs, where counters and timers move. nullopt after saying why
// on `err`.
std::optional<Words> still_words(Emulator& emulator, std::ostream& err) {
  if (!emulator.process_is_running() || !emulator.exe || !emulator.module_base) {
    err << "Emulator: " << describe_not_running(emulator) << " Nothing read.\n";
    return std::nullopt;
  }
  std::vector<vellox::os::MemoryRegion> regions;
  if (!vellox::os::ListMemoryRegions(emulator.proc->handle, regions)) {
    err << "The emulator's mappings cannot be listed.\n";
    return std::nullopt;
  }
  const auto data = image_data_regions(regions, *emulator.module_base);
  Words still = read_words(emulator, data, *emulator.module_base);
  for (int look = 1; look < kLooks; ++look) {
    std::this_thread::sleep_for(kBetweenLooks);
    const Words now = read_words(emulator, data, *emulator.module_base);
    std::erase_if(still, [&now](const auto& word) {
      const auto same = now.find(word.first);
      return same == now.end() || same->second != word.second;
    });
  }
  return still;
}

std::string hex(std::uint64_t value, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "%0*llX", digits, static_cast<unsigned long long>(value));
  return text;
}

}  // namespace

int save_check_words(Emulator& emulator, const std::filesystem::path& file, std::ostream& out,
                     std::ostream& err) {
  const std::optional<Words> words = still_words(emulator, err);
  if (!words) return 1;
  std::ofstream saved(file);
  for (const auto& [offset, value] : *words)
    saved << hex(offset, 1) << " " << hex(value, 8) << "\n";
  if (!saved.flush()) {
    err << utf8_text(file) << ": cannot be written\n";
    return 1;
  }
  out << "Saved " << words->size() << " words that stayed still over a second to "
      << utf8_text(file) << ".\nNext: load another game, then run corvane-cli find --compare "
      << utf8_text(file) << ".\n";
  return 0;
}

int compare_check_words(Emulator& emulator, const std::filesystem::path& file, std::ostream& out,
                        std::ostream& err) {
  std::ifstream saved(file);
  if (!saved) {
    err << utf8_text(file) << ": cannot be read\n";
    return 1;
  }
  Words before;
  std::uint64_t offset = 0;
  std::uint32_t value = 0;
  while (saved >> std::hex >> offset >> value) before[offset] = value;
  const std::optional<Words> now = still_words(emulator, err);
  if (!now) return 1;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> differing;
  for (const auto& [at, word] : *now) {
    const auto earlier = before.find(at);
    if (earlier != before.end() && earlier->second != word) differing.emplace_back(at, word);
  }
  if (differing.empty()) {
    out << "No word of the image's data differs between the two games. Check that another "
           "game is loaded; the check words may lie in a library: name it as \"module\".\n";
    return kNoHit;
  }
  out << "Candidates for crc1 and crc2 (offset: first game's word, this game's), in "
         "address order:\n";
  for (std::size_t i = 0; i < std::min(differing.size(), kShown); ++i) {
    const auto& [at, word] = differing[i];
    out << "  0x" << hex(at, 1) << ": " << hex(before[at], 8) << " -> " << hex(word, 8) << "\n";
  }
  if (differing.size() > kShown) out << "  and " << differing.size() - kShown << " more\n";
  out << "Two of them, usually side by side, are crc1 and crc2. Put them in [process], load "
         "the first game again: corvane-cli status should show its identifier.\n";
  return 0;
}

}  // namespace corvane::cli
