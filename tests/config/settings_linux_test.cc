// Reading corvane.ini from disk on Linux, where the file is UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "config/failure.h"
#include "config/settings.h"
#include "temp_dir.h"

namespace corvane {
namespace {

using testing::TempDir;

TEST(LoadConfigTest, ReadsADecodedFile) {
  const TempDir dir;
  const auto file = dir.write("corvane.ini",
                              "\xEF\xBB\xBF[process]\r\nname = \xC3\xA9mu.exe\r\n"
                              "[00000000-0000000a]\r\nname = X\r\n");
  const Config config = load_config(file);
  EXPECT_EQ(config.process_config, (Settings{{"name", "\xC3\xA9mu.exe"}}));
  EXPECT_EQ(config.supported_config.count("00000000-0000000A"), 1u);
}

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

}  // namespace
}  // namespace corvane
