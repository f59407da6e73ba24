// The exact texts of the two fatal messages.
#include "config/messages.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(MessagesTest, ConfigErrorNamesTheFileKindAndArguments) {
  const Failure failure("MissingSection", {std::string("process")});
  EXPECT_EQ(config_error_message("corvane.ini", failure),
            "An error occurred when reading the config 'corvane.ini':\n\n"
            "Type: MissingSection\nMessage:('process',)");
}

TEST(MessagesTest, CheckErrorShowsKindAndArgumentsWithoutBlankAfterMessage) {
  const Failure failure("MalformedNumber", {std::string("crc1"), std::string("0xZ")});
  EXPECT_EQ(check_error_message(failure),
            "An error occurred when checking the emulator:\n\n"
            "Type: MalformedNumber\nMessage:('crc1', '0xZ')");
}

TEST(MessagesTest, EmptyArgumentsShowAsEmptyList) {
  EXPECT_EQ(check_error_message(Failure("NotAttached", {})),
            "An error occurred when checking the emulator:\n\nType: NotAttached\nMessage:()");
}

}  // namespace
}  // namespace corvane
