// The one version, as corvane-cli reports it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli_commands.h"

namespace corvane {
namespace {

// Asks for the version and the help in-process and compares the text printed.
// CORVANE_PROJECT_VERSION must be a string literal, as it is joined to its neighbours at compile
// time.
TEST(CliVersion, BothSpellingsPrintTheProjectVersion) {
  for (const char* option : {"--version", "-V"}) {
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(cli::run({option}, out, err), 0) << option;
    EXPECT_EQ(out.str(), "corvane-cli " CORVANE_PROJECT_VERSION "\n") << option;
    EXPECT_EQ(err.str(), "") << option;
  }
}

// The line break in the searched text makes "--version" the end of its line.
TEST(CliVersion, HelpListsIt) {
  std::ostringstream out;
  std::ostringstream err;
  ASSERT_EQ(cli::run({"--help"}, out, err), 0);
  EXPECT_NE(out.str().find("corvane-cli --version\n"), std::string::npos) << out.str();
}

}  // namespace
}  // namespace corvane
