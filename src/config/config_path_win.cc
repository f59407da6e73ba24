// Windows keeps the configuration beside the program and nowhere else.
#include "config/config_path.h"

namespace corvane {

std::vector<std::filesystem::path> config_candidates(const std::filesystem::path& exe_dir,
                                                     const std::string& file,
                                                     const EnvironmentLookup&) {
  return {exe_dir / file};
}

std::vector<std::filesystem::path> example_candidates(const std::filesystem::path& exe_dir) {
  return {exe_dir / kExampleName};
}

}  // namespace corvane
