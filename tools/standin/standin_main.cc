// quorrix-standin: a stand-in for the emulator, for tests and trials. What it does and
// its options: standin_core.h.
#include <cstdio>
#include <cstring>
#include <string>

#include "standin_core.h"

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(quorrix_standin::help_text().c_str(), stdout);
    return 0;
  }
  std::string error;
  const auto options = quorrix_standin::parse_options(argc, argv, error);
  if (!options) {
    std::fprintf(stderr, "quorrix-standin: %s\n%s\n", error.c_str(), quorrix_standin::usage());
    return 2;
  }
  return quorrix_standin::run(*options);
}
