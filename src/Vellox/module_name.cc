#include "Vellox/module_name.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace vellox {

namespace {

// `path` less the last group of its version suffix (".1" of "libcore.so.2.0.1"); nullopt
// when it ends in no such group.
std::optional<std::string_view> without_last_group(std::string_view path) {
  std::size_t digits = path.size();
  while (digits > 0 && path[digits - 1] >= '0' && path[digits - 1] <= '9') --digits;
  // A group is a "." followed by one digit at least.
  if (digits == path.size() || digits == 0 || path[digits - 1] != '.') return std::nullopt;
  return path.substr(0, digits - 1);
}

}  // namespace

bool path_ends_in(std::string_view path, std::string_view name, std::string_view separators,
                  bool ignore_case) {
  if (name.empty() || path.size() < name.size()) return false;
  const std::string_view end = path.substr(path.size() - name.size());
  if (ignore_case ? !os::EqualIgnoringCase(end, name) : end != name) return false;
  // At a folder boundary: a part of a folder's or file's name names nothing.
  return path.size() == name.size() ||
         separators.find(path[path.size() - name.size() - 1]) != std::string_view::npos;
}

ModuleMatch match_module(std::string_view path, std::string_view name, std::string_view separators,
                         bool ignore_case) {
  if (path_ends_in(path, name, separators, ignore_case)) return ModuleMatch::kExact;
  // The suffix's groups come off one at a time: "libcore.so.2" names "libcore.so.2.0.1".
  for (std::optional<std::string_view> shorter = without_last_group(path); shorter;
       shorter = without_last_group(*shorter)) {
    if (path_ends_in(*shorter, name, separators, ignore_case)) return ModuleMatch::kVersioned;
  }
  return ModuleMatch::kNone;
}

std::vector<os::ModuleFile> modules_named(std::vector<os::ModuleFile> modules,
                                          std::string_view name, std::string_view separators,
                                          bool ignore_case) {
  std::vector<ModuleMatch> matches;
  matches.reserve(modules.size());
  for (const os::ModuleFile& module : modules) {
    matches.push_back(match_module(module.path, name, separators, ignore_case));
  }
  const ModuleMatch wanted =
      std::find(matches.begin(), matches.end(), ModuleMatch::kExact) != matches.end()
          ? ModuleMatch::kExact
          : ModuleMatch::kVersioned;
  std::vector<os::ModuleFile> named;
  for (std::size_t i = 0; i < modules.size(); ++i) {
    if (matches[i] == wanted) named.push_back(std::move(modules[i]));
  }
  return named;
}

}  // namespace vellox
