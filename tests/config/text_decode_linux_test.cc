// Linux reads corvane.ini as UTF-8: the system decoding is the strict UTF-8 one.
#include <gtest/gtest.h>

#include <string>

#include "base/failure.h"
#include "config/text_decode.h"

namespace corvane {
namespace {

TEST(SystemDecodeTest, IsStrictUtf8WithoutByteOrderMark) {
  EXPECT_EQ(decode_system_text("\xEF\xBB\xBFn = caf\xC3\xA9"), "n = caf\xC3\xA9");
  try {
    decode_system_text("n = caf\xE9");
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.kind(), FailureKind::kUndecodableText);
    EXPECT_EQ(failure.arguments(), "(1, 7)");
  }
}

}  // namespace
}  // namespace corvane
