#include "config/config_whereabouts.h"

#include <filesystem>

namespace corvane {
namespace {

// `path` as UTF-8 text, whatever the system's narrow code page.
std::string utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

}  // namespace

std::string config_whereabouts(const std::string& file, const ConfigLocation& location,
                               const std::string& problem) {
  if (location.found) {
    return "Read: " + utf8(location.path) + (problem.empty() ? "" : " (" + problem + ")");
  }
  std::string lines = "Corvane looked for " + file + " in these places, in this order:";
  for (const std::filesystem::path& place : location.tried) lines += "\n  " + utf8(place);
  lines += "\nCopy corvane.ini.example to one of these places and fill in your game's offsets.";
  if (location.example) lines += "\nThe example is " + utf8(*location.example) + ".";
  return lines;
}

}  // namespace corvane
