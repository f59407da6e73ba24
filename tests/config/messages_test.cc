// The exact texts of the two fatal messages, and of a failure told in one line.
#include "config/messages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace corvane {
namespace {

TEST(MessagesTest, ConfigErrorNamesTheFileKindAndArguments) {
  const Failure failure(FailureKind::kMissingSection, {std::string("process")});
  EXPECT_EQ(config_error_message("corvane.ini", failure),
            "An error occurred when reading the config 'corvane.ini':\n\n"
            "Type: MissingSection\nMessage:('process',)");
}

TEST(MessagesTest, CheckErrorShowsKindAndArgumentsWithoutBlankAfterMessage) {
  const Failure failure(FailureKind::kMalformedNumber, {std::string("crc1"), std::string("0xZ")});
  EXPECT_EQ(check_error_message(failure),
            "An error occurred when checking the emulator:\n\n"
            "Type: MalformedNumber\nMessage:('crc1', '0xZ')");
}

TEST(MessagesTest, EmptyArgumentsShowAsEmptyList) {
  EXPECT_EQ(check_error_message(Failure(FailureKind::kNotAttached, {})),
            "An error occurred when checking the emulator:\n\nType: NotAttached\nMessage:()");
}

TEST(FailureReasonTest, NamesTheOptionAndQuotesItsValueAsTheMessagesDo) {
  struct Case {
    Failure failure;
    const char* reason;
  };
  const Case cases[] = {
      {Failure(FailureKind::kMalformedNumber,
               {std::string("base"), std::string("0x71b8 ; pointer")}),
       "`base` is not a number ('0x71b8 ; pointer')."},
      // Escaped as in the messages, so that the line stays one line and the value's end
      // is plain.
      {Failure(FailureKind::kMalformedNumber, {std::string("tags"), std::string("1'\n2")}),
       "`tags` is not a number ('1\\'\\n2')."},
      {Failure(FailureKind::kMissingOption, {std::string("tags")}),
       "`tags` is not set in corvane.ini."},
      // corvane-cli find's words for an emulator that ended under it.
      {Failure(FailureKind::kEmulatorEndedInSearch, {}), "the emulator ended during the search."},
      // Any other failure by its kind and arguments, as the checking error shows it.
      {Failure(FailureKind::kAddressOutOfRange, {std::int64_t{4096}, std::int64_t{-8192}}),
       "AddressOutOfRange(4096, -8192)."},
      {Failure(FailureKind::kMalformedNumber, {std::string("base")}), "MalformedNumber('base',)."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failure_reason(c.failure), c.reason) << c.failure.what();
  }
}

}  // namespace
}  // namespace corvane
