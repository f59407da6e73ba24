// What status says about the processes of the emulator's name when another user runs
// them: staged by a root test whose command runs as "nobody".
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "cli_as_nobody_linux.h"
#include "cli_run.h"

namespace corvane {
namespace {

using namespace cli_test;

// Another user's processes of the name are listed with that user, and none is taken.
TEST(CliStatusOtherUser, ListsTheProcessesOfTheNameWithTheirUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to stage another user's emulator";
  const StandinWithConfig s;
  const Standin other(StandinOptions{.program_name = private_name()});
  let_others_read(s);
  const std::string name = "\"" + private_name() + "\"";
  const std::string first = std::to_string(std::min(s.standin.pid(), other.pid()));
  const std::string second = std::to_string(std::max(s.standin.pid(), other.pid()));

  const Result r = run_cli_as(Identity::kWholeUser, {"status", "--config", s.config()});

  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.ends_with("\n2 processes have the name " + name + ", in the search order:\n  " +
                              first + " " + name + " (user root)\n  " + second + " " + name +
                              " (user root)\n"))
      << r.out;
}

}  // namespace
}  // namespace corvane
