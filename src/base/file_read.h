// Reading corvane.ini's bytes without trusting what lies at its path.
#ifndef CORVANE_BASE_FILE_READ_H_
#define CORVANE_BASE_FILE_READ_H_

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace corvane {

// Largest configuration file read; a real one is a few kilobytes.
inline constexpr std::size_t kMaxConfigBytes = std::size_t{16} << 20;

// The outcome of reading a file: its bytes, or why they could not be had.
struct FileRead {
  std::optional<std::string> bytes;  // set on success
  std::string problem;               // set on failure, e.g. "not a regular file (FIFO)"
};

// Reads the regular file at `path` whole, provided it has at most `limit` bytes. Never
// blocks on a FIFO or device and never reads more than `limit` + 1 bytes. Fails (bytes
// empty, problem set) for a path that cannot be opened ("cannot open: <reason>"), that is
// not a regular file ("not a regular file (<type>)"), that is larger than `limit`
// ("larger than <limit>"), or on a read error ("cannot read: <reason>").
FileRead read_regular_file(const std::filesystem::path& path, std::size_t limit = kMaxConfigBytes);

// `bytes` as people read sizes: "16 MiB", "1 KiB", or "<n> bytes" when not a whole unit.
std::string describe_size(std::size_t bytes);

}  // namespace corvane

#endif  // CORVANE_BASE_FILE_READ_H_
