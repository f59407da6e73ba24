// Which loaded modules the option "module" names: a file name, or as much of a path as
// tells libraries of the same file name apart, and the name a versioned library is loaded
// by. Vellox finds modules by it; setup names a library so that it finds that one.
#ifndef CORVANE_VELLOX_MODULE_NAME_H_
#define CORVANE_VELLOX_MODULE_NAME_H_

#include <string_view>
#include <vector>

#include "Vellox/platform.h"

namespace vellox {

// True when module path `path` is `name`, or ends in `name` right after one of the folder
// separators `separators`: "b/libcore.so" names "/opt/b/libcore.so" but not
// "/opt/bb/libcore.so". Letter case counts unless `ignore_case` (then as
// os::EqualIgnoringCase). An empty name names nothing.
bool path_ends_in(std::string_view path, std::string_view name, std::string_view separators,
                  bool ignore_case);

// How a module path answers to a "module" value.
enum class ModuleMatch {
  kNone,
  kExact,      // path_ends_in
  kVersioned,  // path_ends_in once a version suffix is taken off the path
};

// kExact when path_ends_in(path, name, ...); otherwise kVersioned when `path` is `name`
// followed by a version suffix, one or more groups of "." and digits, with `name` at a
// folder boundary as path_ends_in wants it: the loader maps the file that a library's
// soname links to, so "libcore.so.2" and "libcore.so" both name ".../libcore.so.2.0.1"
// but not ".../libcore.so.23" nor ".../libcore.so.2a"; else kNone.
ModuleMatch match_module(std::string_view path, std::string_view name, std::string_view separators,
                         bool ignore_case);

// The modules of `modules` that `name` names: those it matches exactly, when there is any;
// else those it matches with a version suffix. In their order. A file loaded by its own
// name thus hides the versions beside it, and a soname still finds the one file it links
// to.
std::vector<os::ModuleFile> modules_named(std::vector<os::ModuleFile> modules,
                                          std::string_view name, std::string_view separators,
                                          bool ignore_case);

}  // namespace vellox

#endif  // CORVANE_VELLOX_MODULE_NAME_H_
