#include "Vellox/module_name.h"

#include "Vellox/platform.h"

namespace vellox {

bool path_ends_in(std::string_view path, std::string_view name, std::string_view separators,
                  bool ignore_case) {
  if (name.empty() || path.size() < name.size()) return false;
  const std::string_view end = path.substr(path.size() - name.size());
  if (ignore_case ? !os::EqualIgnoringCase(end, name) : end != name) return false;
  // At a folder boundary: a part of a folder's or file's name names nothing.
  return path.size() == name.size() ||
         separators.find(path[path.size() - name.size() - 1]) != std::string_view::npos;
}

}  // namespace vellox
