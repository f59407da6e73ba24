// The driver's start-up in what only Linux lets a test stage: memory running out, in a
// forked child under a cap on its address space, and a file others may change.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "base/exe_dir.h"
#include "bounded_child.h"
#include "driver.h"
#include "recording_front_end.h"

namespace corvane {
namespace {

using namespace driver_test;

TEST(DriverMain, RunningOutOfMemoryShowsTheConfigurationErrorAndEndsWithOne) {
  if (!testing::address_space_cap_available()) GTEST_SKIP() << "no memory cap in this build";
  // Distinct options: parsed, they take far more memory than the child may map.
  std::string text = "[process]\n";
  for (int i = 0; text.size() < (std::size_t{15} << 20); ++i) {
    text += "k" + std::to_string(i) + " = 1\n";
  }
  const FileBesideProgram file("driver-test-huge.ini", text);
  testing::ChildLimits limits;
  limits.extra_address_space = std::size_t{64} << 20;
  const testing::ChildResult child = testing::run_in_child(
      [] {
        RecordingFrontEnd ui;
        const int status = main("driver-test-huge.ini", ui);
        return std::to_string(status) + "|" + (ui.errors.empty() ? "" : ui.errors[0]);
      },
      limits);
  EXPECT_EQ(child.output,
            "1|Corvane|An error occurred when reading the config 'driver-test-huge.ini':\n\n"
            "Type: OutOfMemory\nMessage:()\n\nRead: " +
                (executable_directory() / "driver-test-huge.ini").string() +
                "\n\nCorvane closes when you close this message.")
      << child.ending;
}

// The start-up message keeps its form: the kind, then the sentence as the one argument;
// the command that mends it follows on a line of its own, as a shell takes it.
TEST(DriverMain, AFileOthersMayWriteShowsTheConfigurationErrorAndEndsWithOne) {
  const FileBesideProgram file("driver-test-open.ini", "[process]\nname = emu\n");
  ASSERT_EQ(::chmod(file.path().c_str(), 0666), 0);
  RecordingFrontEnd ui;
  EXPECT_EQ(main("driver-test-open.ini", ui), 1);
  ASSERT_EQ(ui.errors.size(), 1u);
  EXPECT_EQ(ui.errors[0],
            "Corvane|An error occurred when reading the config 'driver-test-open.ini':\n\n"
            "Type: UnsafeConfig\nMessage:('driver-test-open.ini is writable by others (mode "
            "0666): chmod go-w \\'" +
                file.path().string() + "\\'',)\n\nTo fix it, run:\nchmod go-w '" +
                file.path().string() + "'\n\nRead: " + file.path().string() +
                "\n\nCorvane closes when you close this message.");
}

}  // namespace
}  // namespace corvane
