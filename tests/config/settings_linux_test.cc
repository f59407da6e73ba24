// Reading corvane.ini from disk on Linux, where the file is UTF-8.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "base/failure.h"
#include "bounded_child.h"
#include "config/settings.h"
#include "temp_dir.h"

namespace corvane {
namespace {

using testing::TempDir;

const std::string kProcess = "[process]\nname = emu.exe\nbase = 0x10\n";

// Many short sections must not multiply what "[DEFAULT]" holds: the text that
// references and inherited defaults add is bounded for the whole file. Runs in a child
// with capped memory, since without that bound these files take gigabytes.
struct AmplificationCase {
  const char* name;
  std::string defaults;  // body of [DEFAULT]
  int rom_sections;
  std::string expected;  // "built <n> ROMs" or the failure kind
};

// A value of 60 bytes doubled 13 times: nearly 1 MiB of text gained by references.
std::string doubling_defaults() {
  std::string text = "v0 = " + std::string(60, 'x') + "\n";
  for (int i = 1; i <= 13; ++i) {
    const std::string previous = "%(v" + std::to_string(i - 1) + ")s";
    text += "v" + std::to_string(i) + " = " + previous + previous + "\n";
  }
  return text;
}

class AmplificationTest : public ::testing::TestWithParam<AmplificationCase> {};

TEST_P(AmplificationTest, IsBoundedForTheWholeFile) {
  const AmplificationCase& c = GetParam();
  std::string text = "[DEFAULT]\n" + c.defaults + kProcess;
  char rom[32];
  for (int i = 0; i < c.rom_sections; ++i) {
    std::snprintf(rom, sizeof rom, "[%08X-00000000]\n", i);
    text += rom;
  }
  testing::ChildLimits limits;
  limits.extra_address_space = std::size_t{512} << 20;
  const testing::ChildResult result = testing::run_in_child(
      [&] {
        try {
          return "built " + std::to_string(build_config(text).supported_config.size()) + " ROMs";
        } catch (const Failure& failure) {
          return failure.kind();
        }
      },
      limits);
  EXPECT_EQ(result.output, c.expected) << result.ending;
}

INSTANTIATE_TEST_SUITE_P(
    Defaults, AmplificationTest,
    ::testing::Values(AmplificationCase{"ExpandedDefaultInOneTableIsFine", doubling_defaults(), 0,
                                        "built 0 ROMs"},
                      AmplificationCase{"ExpandedDefaultInheritedByThousands", doubling_defaults(),
                                        5000, "ExpansionTooLarge"},
                      AmplificationCase{"LargePlainDefaultInheritedByThousands",
                                        "note = " + std::string(900'000, 'x') + "\n", 5000,
                                        "ExpansionTooLarge"},
                      AmplificationCase{"SmallDefaultInheritedByThousandsIsFine", "tags = 0x1000\n",
                                        5000, "built 5000 ROMs"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(LoadConfigTest, UndecodableFileFails) {
  const TempDir dir;
  const auto file = dir.write("corvane.ini", "[process]\nname = caf\xE9\n");
  try {
    load_config(file);
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.kind(), "UndecodableText");
    EXPECT_EQ(failure.arguments(), "(2, 20)");
  }
}

// The window shows an unusable file as an empty one; the reason is kept for corvane-cli.
TEST(LoadConfigTest, FifoReadsAsEmptyAndTellsWhy) {
  const TempDir dir;
  const auto path = dir.path() / "corvane.ini";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  // Bounded: a read that waits on the FIFO fails the test instead of hanging it.
  testing::ChildLimits limits;
  limits.timeout = std::chrono::seconds(10);
  limits.extra_address_space = std::size_t{256} << 20;
  const testing::ChildResult result = testing::run_in_child(
      [&] {
        std::string problem;
        try {
          load_config(path, problem);
          return std::string("no failure");
        } catch (const Failure& failure) {
          return failure.kind() + failure.arguments() + " / " + problem;
        }
      },
      limits);
  EXPECT_EQ(result.output, "MissingSection('process',) / not a regular file (FIFO)")
      << result.ending;
}

TEST(LoadConfigTest, ReadableFileLeavesNoProblem) {
  const TempDir dir;
  const auto path = dir.write_config("[process]\nname = emu\n");
  std::string problem = "stale";
  EXPECT_EQ(load_config(path, problem).process_config.at("name"), "emu");
  EXPECT_EQ(problem, "");
}

}  // namespace
}  // namespace corvane
