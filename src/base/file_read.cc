// The portable part of reading corvane.ini.
#include "base/file_read.h"

#include <algorithm>
#include <utility>

namespace corvane {

FileRead read_to_end(std::uint64_t size, std::size_t limit, const ReadSome& read_some) {
  const std::string too_large = "larger than " + describe_size(limit);
  if (size > limit) return {std::nullopt, too_large};
  // The size may change while reading (or be reported as 0, as in /proc), so read up to
  // one byte past the limit rather than trusting it.
  std::string bytes(static_cast<std::size_t>(size) + 1, '\0');
  std::size_t have = 0;
  for (;;) {
    if (have == bytes.size()) {
      if (bytes.size() > limit) return {std::nullopt, too_large};
      bytes.resize(std::min(limit + 1, bytes.size() * 2));
    }
    auto got = read_some(bytes.data() + have, bytes.size() - have);
    if (auto* problem = std::get_if<std::string>(&got)) return {std::nullopt, std::move(*problem)};
    const std::size_t count = std::get<std::size_t>(got);
    if (count == 0) break;
    have += count;
  }
  bytes.resize(have);
  return {std::move(bytes), {}};
}

std::string describe_size(std::size_t bytes) {
  constexpr std::size_t kKiB = 1024;
  if (bytes != 0 && bytes % (kKiB * kKiB) == 0) return std::to_string(bytes / kKiB / kKiB) + " MiB";
  if (bytes != 0 && bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " KiB";
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

}  // namespace corvane
