#include "app/elide.h"

#include <cstddef>
#include <vector>

#include "base/utf8.h"

namespace corvane {
namespace {

constexpr std::string_view kEllipsis = "\u2026";

}  // namespace

std::string elide(const std::string& text, int max_width, const TextWidth& width_of) {
  // Where each of the first max_width + 1 characters ends.
  std::vector<std::size_t> ends;
  const auto most = static_cast<std::size_t>(max_width < 0 ? 0 : max_width);
  for (std::size_t at = 0; at < text.size() && ends.size() <= most;) {
    at += utf8_char_length(text, at);
    ends.push_back(at);
  }
  if (ends.size() <= most && width_of(text) <= max_width) return text;
  // The most characters that still fit with the ellipsis: a binary search, since each
  // measure of a long start costs.
  std::size_t fits = 0;
  std::size_t over = ends.size();
  while (over - fits > 1) {
    const std::size_t middle = (fits + over) / 2;
    std::string candidate = text.substr(0, ends[middle - 1]);
    candidate.append(kEllipsis);
    if (width_of(candidate) <= max_width) {
      fits = middle;
    } else {
      over = middle;
    }
  }
  std::string shown = text.substr(0, fits == 0 ? 0 : ends[fits - 1]);
  shown.append(kEllipsis);
  return shown;
}

}  // namespace corvane
