// corvane-cli's manual is written by hand: it must name every form of the usage and every
// exit status the commands give.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "cli_commands.h"

namespace corvane {
namespace {

std::string manual() {
  std::ifstream file(CORVANE_CLI_MANUAL);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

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

TEST(CliManual, ExitStatusListsEveryStatus) {
  const std::string page = manual();
  const std::size_t from = page.find(".SH EXIT STATUS");
  const std::string section = page.substr(from, page.find(".SH ", from + 1) - from);
  for (const int status :
       {0, 1, cli::kNoSupportedRom, cli::kConfigProblems, cli::kMemoryUnreadable, cli::kRomChanged,
        cli::kPartlyWritten, cli::kNotWritable, cli::kEmulatorEnded, cli::kGameChanged,
        cli::kAnotherWriter, cli::kNotHeld, cli::kUsageError}) {
    EXPECT_NE(section.find(".TP\n.B " + std::to_string(status) + "\n"), std::string::npos)
        << status;
  }
}

}  // namespace
}  // namespace corvane
