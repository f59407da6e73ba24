// The problems of corvane.ini that start-up defers.
#include "config/config_check.h"

#include <string_view>

#include "base/failure.h"
#include "config/literal.h"

namespace corvane {
namespace {

// Adds the problem of `option` of `table`, if any: missing, or, for an offset, not read
// by parse_integer_literal, the very reader the emulator check and the write use.
void check_option(std::vector<ConfigProblem>& problems, const std::string& section,
                  const Settings& table, const std::string& option, bool offset) {
  const auto found = table.find(option);
  if (found == table.end()) {
    problems.push_back({section, option, ConfigProblem::Kind::kMissing, {}});
  } else if (offset && !parse_integer_literal(found->second)) {
    problems.push_back({section, option, ConfigProblem::Kind::kNotANumber, found->second});
  }
}

// The dialect has whole-line comments only; "0x10 ; pointer" is all value.
bool holds_trailing_comment(std::string_view value) {
  for (std::size_t i = 1; i < value.size(); ++i) {
    if ((value[i] == ';' || value[i] == '#') && (value[i - 1] == ' ' || value[i - 1] == '\t')) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::vector<ConfigProblem> check_config(const Config& config) {
  std::vector<ConfigProblem> problems;
  check_option(problems, "process", config.process_config, "name", false);
  for (const char* offset : {"base", "crc1", "crc2"}) {
    check_option(problems, "process", config.process_config, offset, true);
  }
  // Optional; a library is found by its file name alone, so a path would never match.
  const auto module = config.process_config.find("module");
  if (module != config.process_config.end() &&
      (module->second.empty() || module->second.find_first_of("/\\") != std::string::npos)) {
    problems.push_back({"process", "module", ConfigProblem::Kind::kNotAFileName, module->second});
  }
  for (const auto& [id, rom] : config.supported_config) {
    check_option(problems, id, rom, "tags", true);
  }
  return problems;
}

std::string problem_line(const ConfigProblem& problem) {
  std::string line = "[" + problem.section + "] " + problem.option + ": ";
  switch (problem.kind) {
    case ConfigProblem::Kind::kMissing:
      return line + "missing";
    case ConfigProblem::Kind::kNotANumber:
      line += quoted_text(problem.value) + " is not a number";
      if (holds_trailing_comment(problem.value)) {
        line += "; a comment after a value belongs to the value";
      }
      return line;
    case ConfigProblem::Kind::kNotAFileName:
      return line + quoted_text(problem.value) +
             " is not a file name: give the library's file name alone, as the process list "
             "shows it";
  }
  return line;
}

}  // namespace corvane
