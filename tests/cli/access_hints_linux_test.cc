#include "access_hints.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "base/exe_dir.h"
#include "base/quoted_name.h"
#include "base/utf8.h"

namespace corvane {
namespace {

// A hint that a command sets gives it on a line of its own, whole, so that it can be
// pasted: the capability for the window program beside this one.
TEST(CliAccessHints, EachCommandStandsOnALineOfItsOwn) {
  bool setcap = false;
  for (const std::string& hint : cli::access_hints()) {
    SCOPED_TRACE(hint);
    const std::size_t at = hint.find('\n');
    if (at == std::string::npos) continue;
    const std::string indent = cli::kCommandIndent;
    ASSERT_EQ(hint.compare(at, indent.size(), indent), 0);
    const std::string command = hint.substr(at + indent.size());
    EXPECT_TRUE(command.starts_with("sudo ")) << command;
    EXPECT_EQ(command.find('\n'), std::string::npos);
    if (command.starts_with("sudo setcap ")) {
      setcap = true;
      EXPECT_EQ(command, "sudo setcap cap_sys_ptrace+ep " +
                             shell_quoted(utf8_text(executable_directory() / "corvane")));
    }
  }
  EXPECT_TRUE(setcap);
}

}  // namespace
}  // namespace corvane
