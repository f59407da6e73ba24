// corvane-cli setup in-process: its command line, the end of its input, and the file it
// writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli_run.h"

namespace corvane::cli_test {
namespace {

Result run_setup_cli(const std::vector<std::string>& args, const std::string& input = {}) {
  std::istringstream in(input);
  std::ostringstream out;
  std::ostringstream err;
  const int status = cli::run(args, in, out, err);
  return {status, out.str(), err.str()};
}

StandinOptions named(std::vector<std::string> names) {
  StandinOptions options;
  for (const std::string& name : names) {
    options.extra_args.push_back("--name");
    options.extra_args.push_back(name);
  }
  return options;
}

// corvane.ini with only the emulator's name in [process].
std::filesystem::path name_only(const StandinWithConfig& s) {
  return s.dir.write("name-only.ini", "[process]\nname = " + image_name(private_name()) + "\n");
}

// The offsets are unknown here, so setup has to ask for a restart, and the empty input ends at
// that request.
TEST(CliSetup, InputThatEndsMidwayWritesNothingAndSaysWhatIsLeft) {
  const StandinWithConfig s(named({"Ann"}));
  const std::filesystem::path output = s.dir.path() / "made.ini";
  const Result r = run_setup_cli(
      {"setup", "--config", name_only(s).string(), "--output", output.string(), "Ann"});
  EXPECT_EQ(r.status, 4) << r.err;
  EXPECT_EQ(r.out,
            "Restart the emulator, load the same game and show the names again, then "
            "press Enter.\n");
  // What was worked out before the input ended goes to the error stream, so it isn't lost though
  // no file is made.
  EXPECT_NE(r.err.find("Input ended before this step: Restart the emulator"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("name = " + image_name(private_name())), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("base: "), std::string::npos) << r.err;
  // symlink_status doesn't follow links, so even a dangling link left at the output path would
  // count as existing and fail this.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(output)));
}

TEST(CliSetup, WithEverythingOfProcessKnownPrintsTheFileThatStatusAccepts) {
  const StandinWithConfig s(named({"Ann"}));
  const std::filesystem::path output = s.dir.path() / "made.ini";
  // The name comes after "--", the usual end of options, and must still be taken as a name.
  const Result made =
      run_setup_cli({"setup", "--config", s.config(), "--output", output.string(), "--", "Ann"});
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(made.out, "");  // no request: nothing was missing but the game's section
  const Result status = run_cli({"status", "--config", output.string()});
  EXPECT_NE(status.out.find("Game ROM: Supported."), std::string::npos)
      << status.out << status.err << made.err;
#ifndef _WIN32
  // Only the write bits of group and others are tested: ownership_problem refuses a file that has
  // either, such as one of mode 0664.
  const auto rights = std::filesystem::status(output).permissions();
  EXPECT_EQ(rights & (std::filesystem::perms::group_write | std::filesystem::perms::others_write),
            std::filesystem::perms::none);
#endif
}

// What already stands at the output path. A broken link is the subtle one: a check that follows
// links finds nothing there, yet opening the path for writing would create the link's target.
enum class AtOutput { kFile, kLinkToFile, kBrokenLink };

class CliSetupOutput : public ::testing::TestWithParam<AtOutput> {};

TEST_P(CliSetupOutput, NeverReplacesWhatIsThere) {
  const StandinWithConfig s(named({"Ann"}));
  const std::filesystem::path target = s.dir.path() / "precious.txt";
  const std::filesystem::path output = s.dir.path() / "made.ini";
  // The unnamed stream closes at the end of this statement, so the text is on disk before
  // copy_file reads it.
  std::ofstream(target) << "keep me";
  switch (GetParam()) {
    case AtOutput::kFile:
      std::filesystem::copy_file(target, output);
      break;
    case AtOutput::kLinkToFile:
      std::filesystem::create_symlink(target, output);
      break;
    case AtOutput::kBrokenLink:
      std::filesystem::create_symlink(s.dir.path() / "nowhere", output);
      break;
  }
  const Result r =
      run_setup_cli({"setup", "--config", s.config(), "--output", output.string(), "Ann"});
  EXPECT_EQ(r.status, 73) << r.err;
  EXPECT_NE(r.err.find("exists already"), std::string::npos) << r.err;
  // With kLinkToFile, a write through the link would have changed this target.
  std::ifstream kept(target);
  std::string text;
  std::getline(kept, text);
  EXPECT_EQ(text, "keep me");
  // With kBrokenLink, a write through the link would have created this file.
  EXPECT_FALSE(std::filesystem::exists(s.dir.path() / "nowhere"));
}

#ifdef _WIN32
// Windows lets only some users make symbolic links: the file alone.
INSTANTIATE_TEST_SUITE_P(At, CliSetupOutput, ::testing::Values(AtOutput::kFile));
#else
INSTANTIATE_TEST_SUITE_P(At, CliSetupOutput,
                         ::testing::Values(AtOutput::kFile, AtOutput::kLinkToFile,
                                           AtOutput::kBrokenLink));
#endif

TEST(CliSetup, WithoutAnyFileOrEmulatorNamedSaysHowToNameIt) {
  TempDir dir;
  const Result r =
      run_setup_cli({"setup", "--config", (dir.path() / "missing.ini").string(), "Ann"});
  EXPECT_EQ(r.status, 64);
  EXPECT_NE(r.err.find("give --emulator NAME"), std::string::npos) << r.err;
}

// Status 2 and not 4: the failed search is reported, not the end of the empty input.
TEST(CliSetup, TheNamesNowhereIsStatusTwo) {
  const StandinWithConfig s(named({"Ann"}));
  const Result r = run_setup_cli({"setup", "--config", name_only(s).string(), "Zed"});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("No tag table holds \"Zed\""), std::string::npos) << r.err;
}

// The rows are no name, five names, an option without its value and a span of zero. Their sizes 1,
// 6, 2 and 4 differ, so the printed size tells which row failed.
TEST(CliSetup, RefusesABadCommandLine) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"setup"},
                                             {"setup", "A", "B", "C", "D", "E"},
                                             {"setup", "--emulator"},
                                             {"setup", "--span", "0", "Ann"}}) {
    EXPECT_EQ(run_setup_cli(args).status, 64) << args.size();
  }
}

}  // namespace
}  // namespace corvane::cli_test
