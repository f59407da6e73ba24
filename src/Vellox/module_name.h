// Which loaded modules the option "module" names: a file name, or as much of a path as
// tells libraries of the same file name apart. Inside Vellox only.
#ifndef CORVANE_VELLOX_MODULE_NAME_H_
#define CORVANE_VELLOX_MODULE_NAME_H_

#include <string_view>

namespace vellox {

// True when module path `path` is `name`, or ends in `name` right after one of the folder
// separators `separators`: "b/libcore.so" names "/opt/b/libcore.so" but not
// "/opt/bb/libcore.so". Letter case counts unless `ignore_case` (then as
// os::EqualIgnoringCase). An empty name names nothing.
bool path_ends_in(std::string_view path, std::string_view name, std::string_view separators,
                  bool ignore_case);

}  // namespace vellox

#endif  // CORVANE_VELLOX_MODULE_NAME_H_
