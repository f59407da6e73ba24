// A shared library built with a version, as Linux distributions ship theirs (Linux only):
// the file libcorvane-versioned.so.1.0.0, its soname libcorvane-versioned.so.1 a symbolic
// link to it. A process that loads it by its soname maps the versioned file, which is the
// name /proc/<pid>/maps and a module listing show.
#ifndef CORVANE_TESTS_SUPPORT_VERSIONED_LIBRARY_H_
#define CORVANE_TESTS_SUPPORT_VERSIONED_LIBRARY_H_

#include <string>

#include "standin.h"

namespace corvane::testing {

inline constexpr const char* kVersionedLibraryFile = "libcorvane-versioned.so.1.0.0";
inline constexpr const char* kVersionedLibrarySoname = "libcorvane-versioned.so.1";

// The whole path of the soname's link in the build.
std::string versioned_library_link();

// `options` with the stand-in loading the library by its soname as it starts (LD_PRELOAD).
StandinOptions with_versioned_library(StandinOptions options);

}  // namespace corvane::testing

#endif  // CORVANE_TESTS_SUPPORT_VERSIONED_LIBRARY_H_
