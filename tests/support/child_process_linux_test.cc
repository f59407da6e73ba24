#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/unique_fd.h"
#include "child_process.h"

namespace corvane::testing {
namespace {

// A descriptor the test left inheritable (no close-on-exec) must not reach the child:
// with the pipe's write end in the child, its read end would never see the end.
TEST(ChildProcessLinuxTest, InheritsNoDescriptorBeyondItsStandardStreams) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const UniqueFd read_end(ends[0]);
  UniqueFd write_end(ends[1]);
  ChildProcess child({CORVANE_CHILD_HELPER_PATH, "wait"}, {.pipe_input = true});
  write_end.reset();

  pollfd ready{read_end.get(), POLLIN, 0};
  ASSERT_EQ(::poll(&ready, 1, 5000), 1) << "the child holds the write end";
  char byte = 0;
  EXPECT_EQ(::read(read_end.get(), &byte, 1), 0);
  EXPECT_TRUE(child.running());
}

}  // namespace
}  // namespace corvane::testing
