// Finds the emulator's pointer to its emulated memory ("base") for an emulator nobody has
// configured: values in the writable data of its executable and of every library it
// loaded that point into the mapping holding the game's tag table, at or below the table.
// Pure over a reader, so that it is tested with made-up memory; setup.h runs it against
// the emulator.
#ifndef CORVANE_EMULATOR_POINTER_SEARCH_H_
#define CORVANE_EMULATOR_POINTER_SEARCH_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Vellox/memory_regions.h"
#include "emulator/tag_search.h"

namespace corvane {

// An image (the executable or a library) and the memory of it the process may write.
struct ImageData {
  std::string path;  // as the system gives it
  Address base = 0;  // its load address, which offsets in corvane.ini count from
  std::vector<vellox::os::MemoryRegion> data;
};

// The writable data of each of `modules` (every module of the process, as
// ListModuleFiles gives them), in the order given; images without any are left out.
// `image_size` tells a module's extent where its header does (PE images), else nullopt.
std::vector<ImageData> images_data(
    const std::vector<vellox::os::MemoryRegion>& regions,
    const std::vector<vellox::os::ModuleFile>& modules,
    const std::function<std::optional<std::uint64_t>(Address)>& image_size);

// A value in an image's data that may be the memory pointer.
struct PointerCandidate {
  std::string image;          // the image's path
  std::uint64_t offset = 0;   // of the value, from the image's base
  Address value = 0;          // the memory base it gives
  Address table = 0;          // player 1's entry in the table it lies below
  std::int64_t tags = 0;      // the "tags" it gives for that table
  std::size_t equal_run = 1;  // values side by side equal to it, itself included
};

// What a pointer search found: the likeliest candidates and how many there were.
struct PointerSearchReport {
  static constexpr std::size_t kKept = 4096;

  std::vector<PointerCandidate> candidates;  // at most kKept, the likeliest first
  std::uint64_t count = 0;                   // all candidates found
  std::uint64_t bytes_read = 0;
};

// Every value of `pointer_size` bytes (4 or 8), aligned to its size, in the data of
// `images`, that points into the mapping of `regions` holding one of `tables` (the
// addresses of player 1's entry, as search_tags gives them), at or below that table's
// start by at most `span` bytes. A value that names a table's start past player 1's entry
// would give a negative "tags", and counts as none. Reads through `read`, a region at a
// time (a page at a time where that fails). Ranked by rank_candidates. Memory: the kept
// candidates and one region's bytes, whatever the emulator holds.
PointerSearchReport find_pointer_candidates(const std::vector<ImageData>& images,
                                            const std::vector<vellox::os::MemoryRegion>& regions,
                                            const std::vector<Address>& tables, std::uint64_t span,
                                            std::size_t pointer_size, const MemoryReader& read);

// True for a library of the C and C++ runtime or the system's loader (ld-linux, libc,
// libstdc++, ntdll, kernel32, ...), by its file name: their data holds the allocator's and
// the loader's own records of where memory was mapped last, which may point at emulated
// memory for now but are no emulator's memory pointer.
bool runtime_library(std::string_view path);

// Orders `candidates` the likeliest first: those in a runtime library last; a value that
// stands alone before one of several
// equal values side by side (a table's entries, which may all equal the pointer for now);
// then the image that holds the most candidates of that kind; then the nearest below its
// table; then by image and offset, so the order never depends on the search's.
void rank_candidates(std::vector<PointerCandidate>& candidates);

// The candidates of `before` that `after` (a search of the emulator started again with
// the same game) confirms: the same image and offset again pointing into the table's
// mapping and giving the same "tags". Ranked as rank_candidates ranks them, by what
// `before` saw.
std::vector<PointerCandidate> stable_candidates(const std::vector<PointerCandidate>& before,
                                                const std::vector<PointerCandidate>& after);

// True when image paths `a` and `b`, seen before and after the emulator started again,
// name the same image: the same path, or the same file name (a program moved or copied
// elsewhere, as a portable emulator may be).
bool same_image(std::string_view a, std::string_view b);

// The value of the option "module" that names `path` among `modules` (every module's
// path): none (empty) for the executable, `executable`; else the file name, or the name
// before its version suffix ("libfoo.so.2" for "libfoo.so.2.0.0") when that names it
// alone, or as much of the path as tells it from others of the same file name.
std::string module_value(const std::string& path, const std::string& executable,
                         const std::vector<std::string>& modules);

}  // namespace corvane

#endif  // CORVANE_EMULATOR_POINTER_SEARCH_H_
