// Filling a buffer from a call that cannot say beforehand how much room it needs.
#ifndef CORVANE_BASE_GROW_BUFFER_H_
#define CORVANE_BASE_GROW_BUFFER_H_

#include <algorithm>
#include <cstddef>
#include <optional>

namespace corvane {

// Calls `fill(text.data(), text.size())` until what it writes fits, doubling the room from
// `first_size` (or the storage `text` already has, which a caller may reuse) as long as
// the room is below `max_size`. `text` is a string or a vector; `fill` returns how many
// elements it wrote, or nullopt when it failed; a count as large as the room means the
// result may have been cut, and asks for more. True with `text` holding exactly the
// result; false when `fill` failed or the result needs more than `max_size`, with `text`
// then unspecified.
template <typename Text, typename Fill>
bool fill_growing(Text& text, std::size_t first_size, std::size_t max_size, Fill fill) {
  text.resize(std::max<std::size_t>(text.capacity(), first_size));
  for (;;) {
    const std::optional<std::size_t> length = fill(text.data(), text.size());
    if (!length) return false;
    if (*length < text.size()) {
      text.resize(*length);
      return true;
    }
    if (text.size() >= max_size) return false;
    text.resize(text.size() * 2);
  }
}

}  // namespace corvane

#endif  // CORVANE_BASE_GROW_BUFFER_H_
