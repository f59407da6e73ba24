// Reading corvane.ini from disk on Linux, where the file is UTF-8.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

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
          return std::string(kind_name(failure.kind()));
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
    EXPECT_EQ(failure.kind(), FailureKind::kUndecodableText);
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
          return failure.what() + (" / " + problem);
        }
      },
      limits);
  EXPECT_EQ(result.output, "MissingSection('process',) / not a regular file (FIFO)")
      << result.ending;
}

// A file that others could change is refused before a byte of it is read, whether it
// lies in the folder named or a link leads there.
struct OwnerCase {
  const char* label;
  unsigned file_mode;
  unsigned folder_mode;
  bool through_link;     // read through a link in a private folder
  bool owned_by_nobody;  // the file given to user 65534 (needs root)
  std::string refusal;   // empty: read; FILE and FOLDER stand for the real paths
};

void PrintTo(const OwnerCase& c, std::ostream* out) { *out << c.label; }

class LoadConfigOwner : public ::testing::TestWithParam<OwnerCase> {};

TEST_P(LoadConfigOwner, RefusesAFileOthersCanChange) {
  const OwnerCase& c = GetParam();
  if (c.owned_by_nobody && ::geteuid() != 0) GTEST_SKIP() << "needs root to give a file away";
  const TempDir dir;
  const std::filesystem::path folder = dir.path() / "cfg";
  std::filesystem::create_directory(folder);
  const std::filesystem::path file = folder / "corvane.ini";
  { std::ofstream(file) << kProcess; }
  ASSERT_EQ(::chmod(file.c_str(), c.file_mode), 0);
  ASSERT_EQ(::chmod(folder.c_str(), c.folder_mode), 0);
  if (c.owned_by_nobody) ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
  std::filesystem::path path = file;
  if (c.through_link) {
    path = dir.path() / "corvane.ini";
    std::filesystem::create_symlink(file, path);
  }
  std::string refusal;
  try {
    EXPECT_EQ(load_config(path).process_config.at("name"), "emu.exe");
  } catch (const Failure& failure) {
    ASSERT_EQ(failure.kind(), FailureKind::kUnsafeConfig);
    refusal = std::get<std::string>(failure.args().at(0));
  }
  std::string expected = c.refusal;
  for (const auto& [word, place] : {std::pair{"FILE", path}, std::pair{"FOLDER", folder}}) {
    if (const auto at = expected.find(word); at != std::string::npos) {
      expected.replace(at, std::string_view(word).size(), place.string());
    }
  }
  EXPECT_EQ(refusal, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Files, LoadConfigOwner,
    ::testing::Values(
        OwnerCase{"OwnFile", 0644, 0755, false, false, ""},
        OwnerCase{"WorldWritable", 0666, 0755, false, false,
                  "corvane.ini is writable by others (mode 0666): chmod go-w 'FILE'"},
        OwnerCase{"GroupWritable", 0620, 0700, false, false,
                  "corvane.ini is writable by others (mode 0620): chmod go-w 'FILE'"},
        OwnerCase{"InAFolderOthersMayWrite", 0644, 0777, false, false,
                  "the folder of corvane.ini is writable by others (mode 0777): chmod go-w "
                  "'FOLDER'"},
        OwnerCase{"InAStickyFolder", 0644, 01777, false, false, ""},
        OwnerCase{"LinkIntoAFolderOthersMayWrite", 0644, 0777, true, false,
                  "the folder of corvane.ini is writable by others (mode 0777): chmod go-w "
                  "'FOLDER'"},
        OwnerCase{"LinkToAWorldWritableFile", 0646, 0755, true, false,
                  "corvane.ini is writable by others (mode 0646): chmod go-w 'FILE'"},
        OwnerCase{"OwnedByNobody", 0644, 0755, false, true,
                  "corvane.ini is owned by nobody (uid 65534), not by root, who runs Corvane: "
                  "chown root 'FILE'"}),
    [](const auto& test) { return std::string(test.param.label); });

TEST(LoadConfigTest, ReadableFileLeavesNoProblem) {
  const TempDir dir;
  const auto path = dir.write_config("[process]\nname = emu\n");
  std::string problem = "stale";
  EXPECT_EQ(load_config(path, problem).process_config.at("name"), "emu");
  EXPECT_EQ(problem, "");
}

}  // namespace
}  // namespace corvane
