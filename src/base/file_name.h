// The file name at the end of a path.
#ifndef CORVANE_BASE_FILE_NAME_H_
#define CORVANE_BASE_FILE_NAME_H_

#include <cstddef>
#include <string_view>

namespace corvane {

// What follows the last of `separators` in `path`; all of `path` when it holds none.
// Points into `path`.
constexpr std::string_view file_name_part(std::string_view path, std::string_view separators) {
  const std::size_t last = path.find_last_of(separators);
  return last == std::string_view::npos ? path : path.substr(last + 1);
}

}  // namespace corvane

#endif  // CORVANE_BASE_FILE_NAME_H_
