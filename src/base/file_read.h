// Reading corvane.ini's bytes without trusting what lies at its path.
#ifndef CORVANE_BASE_FILE_READ_H_
#define CORVANE_BASE_FILE_READ_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>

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

// For the platform parts of read_regular_file. Reads an open regular file whose size is
// said to be `size` to its end, provided it has at most `limit` bytes: calls
// `read_some(buffer, room)`, which returns how many bytes it put in `buffer` (0 at the
// end) or the problem text ("cannot read: <reason>"), and never asks for more than
// `limit` + 1 bytes in all. Fails with "larger than <limit>" or with read_some's problem.
using ReadSome =
    std::function<std::variant<std::size_t, std::string>(char* buffer, std::size_t room)>;
FileRead read_to_end(std::uint64_t size, std::size_t limit, const ReadSome& read_some);

// `bytes` as people read sizes: "16 MiB", "1 KiB", or "<n> bytes" when not a whole unit.
std::string describe_size(std::size_t bytes);

}  // namespace corvane

#endif  // CORVANE_BASE_FILE_READ_H_
