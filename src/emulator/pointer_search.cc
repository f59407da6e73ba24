#include "emulator/pointer_search.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <map>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "Vellox/module_name.h"
#include "emulator/emulator.h"

namespace corvane {

namespace {

constexpr std::size_t kPageSize = 4096;

// Where a pointer to the memory of one table may point: [low, high].
struct Target {
  Address low;
  Address high;
  Address table;
};

std::vector<Target> targets_of(const std::vector<vellox::os::MemoryRegion>& regions,
                               const std::vector<Address>& tables, std::uint64_t span) {
  constexpr auto kBelowPlayerOne = static_cast<Address>(kFirstPlayerTag * Emulator::kTagEntrySize);
  std::vector<Target> targets;
  for (const Address table : tables) {
    const auto holder = std::find_if(regions.begin(), regions.end(), [table](const auto& region) {
      return region.start <= table && table < region.end;
    });
    if (holder == regions.end() || table < kBelowPlayerOne) continue;
    const Address high = table - kBelowPlayerOne;
    if (high < holder->start) continue;
    const Address reach = table - std::min<Address>(span, table);
    targets.push_back({std::max(holder->start, reach), high, table});
  }
  return targets;
}

// Reads `region` whole, or a page at a time where that fails; unreadable pages hold zeros,
// which point nowhere.
void read_region(const vellox::os::MemoryRegion& region, const MemoryReader& read,
                 std::vector<std::uint8_t>& bytes) {
  // Filled by the read: only pages that fail are zeroed.
  bytes.resize(static_cast<std::size_t>(region.end - region.start));
  if (read(region.start, bytes.data(), bytes.size())) return;
  for (std::size_t at = 0; at < bytes.size(); at += kPageSize) {
    const std::size_t size = std::min(kPageSize, bytes.size() - at);
    if (!read(region.start + at, bytes.data() + at, size)) std::memset(bytes.data() + at, 0, size);
  }
}

// The value of `Width` bytes at `bytes`, as the emulator's pointers are stored; a width
// known when compiled lets the compiler load it in one instruction.
template <std::size_t Width>
Address value_at(const std::uint8_t* bytes) {
  using Word = std::conditional_t<Width == 8, std::uint64_t, std::uint32_t>;
  Word value = 0;
  std::memcpy(&value, bytes, Width);  // little-endian hosts only
  return value;
}

// Calls `found(index, value, run)` for each run of `run` equal values of `Width` bytes,
// aligned, in `bytes` that lies within [lowest, highest]; `index` is its first's.
template <std::size_t Width, typename Found>
void scan_values(const std::vector<std::uint8_t>& bytes, Address lowest, Address highest,
                 const Found& found) {
  const std::size_t words = bytes.size() / Width;
  const std::uint8_t* const data = bytes.data();
  for (std::size_t i = 0; i < words;) {
    // A run of equal values, found once for all its members.
    const Address value = value_at<Width>(data + i * Width);
    std::size_t run = 1;
    while (i + run < words && value_at<Width>(data + (i + run) * Width) == value) ++run;
    if (value >= lowest && value <= highest) found(i, value, run);
    i += run;
  }
}

// Keeps the likeliest kKept of what it is given, and counts the rest.
class Keeper {
 public:
  explicit Keeper(PointerSearchReport& report) : report_(report) {}

  void add(PointerCandidate candidate) {
    ++report_.count;
    report_.candidates.push_back(std::move(candidate));
    // Ranked in batches, so that memory stays bounded and the cost stays linear.
    if (report_.candidates.size() >= 2 * PointerSearchReport::kKept) trim();
  }

  void trim() {
    rank_candidates(report_.candidates);
    if (report_.candidates.size() > PointerSearchReport::kKept) {
      report_.candidates.resize(PointerSearchReport::kKept);
    }
  }

 private:
  PointerSearchReport& report_;
};

std::string_view file_name(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// "libfoo.so.2" for "libfoo.so.2.0.0": the name up to the first number after ".so", as the
// loader knows a library; nullopt for a name without versions after ".so".
std::optional<std::string> soname_of(std::string_view name) {
  const std::size_t so = name.find(".so.");
  if (so == std::string_view::npos) return std::nullopt;
  const std::size_t digits = so + 4;
  std::size_t end = digits;
  while (end < name.size() && name[end] >= '0' && name[end] <= '9') ++end;
  if (end == digits || end == name.size()) return std::nullopt;
  return std::string(name.substr(0, end));
}

}  // namespace

bool same_image(std::string_view a, std::string_view b) {
  return a == b || file_name(a) == file_name(b);
}

std::vector<ImageData> images_data(
    const std::vector<vellox::os::MemoryRegion>& regions,
    const std::vector<vellox::os::ModuleFile>& modules,
    const std::function<std::optional<std::uint64_t>(Address)>& image_size) {
  std::vector<ImageData> images;
  for (const vellox::os::ModuleFile& module : modules) {
    ImageData image{module.path, module.base,
                    image_data_regions(regions, module.base, image_size(module.base))};
    if (!image.data.empty()) images.push_back(std::move(image));
  }
  return images;
}

PointerSearchReport find_pointer_candidates(const std::vector<ImageData>& images,
                                            const std::vector<vellox::os::MemoryRegion>& regions,
                                            const std::vector<Address>& tables, std::uint64_t span,
                                            std::size_t pointer_size, const MemoryReader& read) {
  PointerSearchReport report;
  const std::vector<Target> targets = targets_of(regions, tables, span);
  if (targets.empty()) return report;
  Address lowest = targets.front().low;
  Address highest = targets.front().high;
  for (const Target& target : targets) {
    lowest = std::min(lowest, target.low);
    highest = std::max(highest, target.high);
  }
  Keeper keeper(report);
  std::vector<std::uint8_t> bytes;
  for (const ImageData& image : images) {
    for (const vellox::os::MemoryRegion& region : image.data) {
      read_region(region, read, bytes);
      report.bytes_read += bytes.size();
      const auto add = [&](std::size_t index, Address value, std::size_t run) {
        for (const Target& target : targets) {
          if (value < target.low || value > target.high) continue;
          const auto tags = static_cast<std::int64_t>(target.table - value) -
                            kFirstPlayerTag * Emulator::kTagEntrySize;
          for (std::size_t member = 0; member < run; ++member) {
            keeper.add({image.path, region.start + (index + member) * pointer_size - image.base,
                        value, target.table, tags, run});
          }
        }
      };
      if (pointer_size == 8) {
        scan_values<8>(bytes, lowest, highest, add);
      } else {
        scan_values<4>(bytes, lowest, highest, add);
      }
    }
  }
  keeper.trim();
  return report;
}

void rank_candidates(std::vector<PointerCandidate>& candidates) {
  // How many candidates of each kind (alone, or in a run) each image holds, and which
  // images are the runtime's.
  std::map<std::pair<std::string, bool>, std::size_t> per_image;
  std::map<std::string, bool> runtime;
  for (const PointerCandidate& candidate : candidates) {
    ++per_image[{candidate.image, candidate.equal_run > 1}];
    if (!runtime.contains(candidate.image)) {
      runtime[candidate.image] = runtime_library(candidate.image);
    }
  }
  const auto key = [&](const PointerCandidate& c) {
    const bool in_run = c.equal_run > 1;
    const std::size_t held = per_image[{c.image, in_run}];
    return std::tuple<bool, bool, std::size_t, std::int64_t, const std::string&, std::uint64_t>(
        runtime[c.image], in_run, std::numeric_limits<std::size_t>::max() - held, c.tags, c.image,
        c.offset);
  };
  std::stable_sort(
      candidates.begin(), candidates.end(),
      [&](const PointerCandidate& a, const PointerCandidate& b) { return key(a) < key(b); });
}

bool runtime_library(std::string_view path) {
  std::string name(file_name(path));
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  static constexpr std::string_view kRuntime[] = {
      "ld-linux", "ld-musl",    "libc.so",    "libc-",     "libm.so",      "libstdc++",
      "libgcc_s", "libpthread", "libdl.so",   "ntdll.",    "kernel32.",    "kernelbase.",
      "msvcrt.",  "ucrtbase.",  "libstdc++-", "libgcc_s_", "libwinpthread"};
  return std::any_of(std::begin(kRuntime), std::end(kRuntime),
                     [&](std::string_view start) { return name.starts_with(start); });
}

std::vector<PointerCandidate> stable_candidates(const std::vector<PointerCandidate>& before,
                                                const std::vector<PointerCandidate>& after) {
  std::vector<PointerCandidate> kept;
  for (const PointerCandidate& candidate : before) {
    const auto again = std::find_if(after.begin(), after.end(), [&](const auto& other) {
      return same_image(other.image, candidate.image) && other.offset == candidate.offset &&
             other.tags == candidate.tags;
    });
    // As the emulator is now, with what `before` saw of its neighbours.
    if (again != after.end())
      kept.push_back({again->image, again->offset, again->value, again->table, again->tags,
                      candidate.equal_run});
  }
  rank_candidates(kept);
  return kept;
}

std::string module_value(const std::string& path, const std::string& executable,
                         const std::vector<std::string>& modules) {
  if (path == executable) return {};
  std::string name(file_name(path));
  std::vector<vellox::os::ModuleFile> files;
  files.reserve(modules.size());
  for (const std::string& module : modules) files.push_back({module, 0});
  // As Corvane will read the value: it must name this one file and no other.
  const auto names_alone = [&](const std::string& value) {
    const auto named = vellox::modules_named(files, value, vellox::os::kPathSeparators, false);
    return named.size() == 1 && named.front().path == path;
  };
  if (const std::optional<std::string> soname = soname_of(name); soname && names_alone(*soname)) {
    return *soname;
  }
  if (names_alone(name)) return name;
  // Two libraries of one file name: as much of the path as tells this one apart.
  for (std::size_t parts = 2;; ++parts) {
    std::size_t at = path.size();
    for (std::size_t part = 0; part < parts && at != std::string::npos && at > 0; ++part) {
      at = path.find_last_of("/\\", at - 1);
    }
    if (at == std::string::npos || at == 0) return path;
    std::string end = path.substr(at + 1);
    if (names_alone(end)) return end;
  }
}

}  // namespace corvane
