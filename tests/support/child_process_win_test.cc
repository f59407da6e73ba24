#include <windows.h>

#include <gtest/gtest.h>

#include <memory>

#include "child_process.h"

namespace corvane::testing {
namespace {

using HandleOwner = std::unique_ptr<void, decltype(&::CloseHandle)>;

// A handle the test made inheritable must not reach the child: with the pipe's write
// end in the child, its read end would never report the pipe broken.
TEST(ChildProcessWinTest, InheritsNoHandleBeyondItsStandardStreams) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_handle = nullptr;
  HANDLE write_handle = nullptr;
  ASSERT_TRUE(::CreatePipe(&read_handle, &write_handle, &inheritable, 0));
  const HandleOwner read_end(read_handle, &::CloseHandle);
  HandleOwner write_end(write_handle, &::CloseHandle);
  ChildProcess child({CORVANE_CHILD_HELPER_PATH, "wait"}, {.pipe_input = true});
  write_end.reset();

  DWORD available = 0;
  EXPECT_FALSE(::PeekNamedPipe(read_end.get(), nullptr, 0, nullptr, &available, nullptr));
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE))
      << "the child holds the write end";
  EXPECT_TRUE(child.running());
}

}  // namespace
}  // namespace corvane::testing
