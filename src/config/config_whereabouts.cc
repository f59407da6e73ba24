#include "config/config_whereabouts.h"

#include <filesystem>

#include "base/utf8.h"

namespace corvane {

std::string config_whereabouts(const std::string& file, const ConfigLocation& location,
                               const std::string& problem) {
  if (location.found) {
    return "Read: " + utf8_text(location.path) + (problem.empty() ? "" : " (" + problem + ")");
  }
  std::string lines = "Corvane looked for " + file + " in these places, in this order:";
  for (const std::filesystem::path& place : location.tried) lines += "\n  " + utf8_text(place);
  lines += "\nCopy corvane.ini.example to one of these places and fill in your game's offsets.";
  if (location.example) lines += "\nThe example is " + utf8_text(*location.example) + ".";
  return lines;
}

}  // namespace corvane
