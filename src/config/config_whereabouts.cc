/*
 * Builds the help text under a configuration error: config_advice puts the failure's command
 * first, then appends the search report from config_whereabouts.
 */
#include "config/config_whereabouts.h"

#include <filesystem>

#include "base/utf8.h"

namespace corvane {

std::string config_whereabouts(const std::string& file, const ConfigLocation& location,
                               const std::string& problem) {
  // `problem` is used only in this branch; when no file was found it is ignored.
  if (location.found) {
    return "Read: " + utf8_text(location.path) + (problem.empty() ? "" : " (" + problem + ")");
  }
  std::string lines =
      "No " + file + " was found.\nCorvane looked for " + file + " in these places, in this order:";
  // Each piece brings its own leading newline, so the text never ends in one.
  for (const std::filesystem::path& place : location.tried) lines += "\n  " + utf8_text(place);
  lines += "\nCopy corvane.ini.example to one of these places and fill in your game's offsets.";
  if (location.example) lines += "\nThe example is " + utf8_text(*location.example) + ".";
  return lines;
}

std::string config_advice(const std::string& file, const Failure& failure,
                          const ConfigLocation* searched, const std::string& problem) {
  std::string advice;
  if (!failure.command().empty()) advice = "To fix it, run:\n" + failure.command();
  if (searched != nullptr) {
    // The separator depends on a command being there, so a search report alone starts without
    // blank lines.
    advice += (advice.empty() ? "" : "\n\n") + config_whereabouts(file, *searched, problem);
  }
  return advice;
}

}  // namespace corvane
