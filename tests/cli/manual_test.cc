// corvane-cli's manual is written by hand: it must name every form of the usage, every
// command and every exit status the program has, and no other. So must the user guide's
// table of exit statuses.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "cli_commands.h"

namespace corvane {
namespace {

std::string text_of(const char* path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string manual() { return text_of(CORVANE_CLI_MANUAL); }

std::string usage() {
  std::ostringstream out;
  std::ostringstream err;
  cli::run({"--help"}, out, err);
  return out.str();
}

TEST(CliManual, SynopsisHasEveryFormOfTheUsage) {
  const std::string page = manual();
  ASSERT_NE(page.find(".SH SYNOPSIS"), std::string::npos);
  std::istringstream lines(usage());
  int forms = 0;
  for (std::string line; std::getline(lines, line);) {
    // "Usage: corvane-cli config [--config FILE]", "   or: corvane-cli --help"
    const std::size_t at = line.find(": corvane-cli ");
    if (at == std::string::npos || at > 8) continue;
    ++forms;
    std::string word = line.substr(at + 14, line.find(' ', at + 14) - (at + 14));
    // In roff a hyphen that is one is written "\-".
    for (std::size_t dash = 0; (dash = word.find('-', dash)) != std::string::npos; dash += 2) {
      word.insert(dash, "\\");
    }
    EXPECT_NE(page.find("\n.B corvane\\-cli " + word + "\n"), std::string::npos) << word;
  }
  EXPECT_GE(forms, 6) << usage();
}

// The manual's part that starts with `heading`, up to the next.
std::string section(const std::string& page, const std::string& heading) {
  const std::size_t from = page.find(".SH " + heading + "\n");
  if (from == std::string::npos) return {};
  return page.substr(from, page.find("\n.SH ", from + 1) - from);
}

// The first word after each ".TP" line of `part`, without its roff font and hyphens:
// the terms the part defines.
std::set<std::string> terms(const std::string& part) {
  std::set<std::string> found;
  std::istringstream lines(part);
  for (std::string line; std::getline(lines, line);) {
    if (line != ".TP" || !std::getline(lines, line)) continue;
    std::istringstream words(line);
    std::string font;
    std::string term;
    words >> font >> term;
    std::erase(term, '\\');
    std::erase(term, '"');
    found.insert(term);
  }
  return found;
}

TEST(CliManual, CommandsAreTheCommandsOfTheProgram) {
  std::set<std::string> names;
  for (const std::string_view name : cli::command_names()) names.emplace(name);
  EXPECT_EQ(terms(section(manual(), "COMMANDS")), names);
}

TEST(CliManual, ExitStatusListsTheStatusesOfTheProgram) {
  std::set<std::string> codes;
  for (const cli::ExitStatus& status : cli::kExitStatuses)
    codes.insert(std::to_string(status.code));
  for (const cli::ExitStatus& status : cli::kFindExitStatuses) {
    codes.insert(std::to_string(status.code));
  }
  for (const cli::ExitStatus& status : cli::kSetupExitStatuses) {
    codes.insert(std::to_string(status.code));
  }
  EXPECT_EQ(terms(section(manual(), "EXIT STATUS")), codes);
}

// The table after "The exit status:" in the user guide: one row per status but find's,
// whose own statuses its section names.
TEST(CliManual, UserGuideTableListsTheStatusesOfTheProgram) {
  std::set<std::string> codes;
  for (const cli::ExitStatus& status : cli::kExitStatuses) {
    codes.insert(std::to_string(status.code));
  }
  const std::string guide = text_of(CORVANE_USER_GUIDE);
  const std::size_t table = guide.find("The exit status:\n\n| status | meaning |\n|---|---|\n");
  ASSERT_NE(table, std::string::npos);
  std::istringstream rows(guide.substr(guide.find("|---|---|\n", table) + 10));
  std::set<std::string> listed;
  for (std::string row; std::getline(rows, row) && row.starts_with("| ");) {
    listed.insert(row.substr(2, row.find(' ', 2) - 2));
  }
  EXPECT_EQ(listed, codes);
}

}  // namespace
}  // namespace corvane
