#include "versioned_library.h"

#include <cstdlib>
#include <utility>

namespace corvane::testing {

std::string versioned_library_link() { return CORVANE_VERSIONED_LIBRARY; }

StandinOptions with_versioned_library(StandinOptions options) {
  options.env.push_back("LD_PRELOAD=" + versioned_library_link());
#if CORVANE_SANITIZED
  // A preloaded library comes before the sanitizer's runtime, which would refuse to start.
  const char* inherited = std::getenv("ASAN_OPTIONS");
  options.env.push_back(std::string("ASAN_OPTIONS=") +
                        (inherited != nullptr ? std::string(inherited) + ":" : std::string()) +
                        "verify_asan_link_order=0");
#endif
  return options;
}

}  // namespace corvane::testing
