// Setup's steps against the stand-in, restarted and switched between games as a user
// would, and the file it makes used for a write.
#include "emulator/setup.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/literal.h"
#include "config/settings.h"
#include "emulator/emulator.h"
#include "private_name.h"
#include "standin.h"

namespace corvane {
namespace {

using testing::image_name;
using testing::private_name;
using testing::Standin;
using testing::StandinOptions;

// Ann and Bob are the names the tests hand to GameSetup to search for, so a change here has to be
// made in those tests too.
StandinOptions named_options(bool data_in_library) {
  StandinOptions options;
  options.program_name = private_name();
  options.data_in_library = data_in_library;
  // Both check words differ between the two games.
  options.other_crc2 = 0x11223344;
  options.extra_args = {"--name", "Ann", "--name", "Bob"};
  return options;
}

// Gives setup nothing but the process name, so the memory pointer, the check words and the tags
// have to come from its own search.
Settings emulator_only(const StandinOptions& options) {
  return {{"name", image_name(options.program_name)}};
}

// Runs the steps that follow the first: a restart, another game, the first again.
void answer_every_request(GameSetup& setup, std::unique_ptr<Standin>& standin,
                          const StandinOptions& options) {
  while (setup.end() == SetupEnd::kRunning) {
    switch (setup.request()) {
      case SetupRequest::kRestartSameGame:
        standin.reset();
        standin = std::make_unique<Standin>(options);
        break;
      case SetupRequest::kLoadAnotherGame:
      case SetupRequest::kFirstGameAgain:
        // One call serves both requests because it toggles: the first switch leaves the starting
        // game, the second returns to it.
        standin->switch_rom();
        break;
      case SetupRequest::kNone:
        // Leaves only this helper, which also keeps the loop from spinning; callers still have to
        // check setup.end() themselves.
        FAIL() << "no request while running";
    }
    setup.proceed();
  }
}

// Compares offsets as numbers, so the way the file spells them does not matter.
std::int64_t option(const Settings& table, const std::string& key) {
  return option_number(table, key);
}

class SetupOnTheStandin : public ::testing::TestWithParam<bool> {};

TEST_P(SetupOnTheStandin, FindsWhatTheStandinPrintsAndTheFileWritesANameThatLands) {
  const StandinOptions options = named_options(GetParam());
  auto standin = std::make_unique<Standin>(options);
  GameSetup setup(emulator_only(options), {"Ann", "Bob"});
  setup.start();
  ASSERT_EQ(setup.request(), SetupRequest::kRestartSameGame);
  answer_every_request(setup, standin, options);
  ASSERT_EQ(setup.end(), SetupEnd::kComplete) << ::testing::PrintToString(setup.report());

  const Config made = build_config(setup.file_text());
  EXPECT_EQ(option(made.process_config, "base"), static_cast<std::int64_t>(standin->base_offset()));
  EXPECT_EQ(option(made.process_config, "crc1"), static_cast<std::int64_t>(standin->crc1_offset()));
  EXPECT_EQ(option(made.process_config, "crc2"), static_cast<std::int64_t>(standin->crc2_offset()));
  // A module is named only when the data lies in a library.
  EXPECT_EQ(made.process_config.contains("module"), GetParam());
  // After two switches the first game is loaded again, so its id is the one looked up. The
  // assertion guards the at() below, which throws on a missing key.
  ASSERT_TRUE(made.supported_config.contains(standin->rom_id()));
  EXPECT_EQ(option(made.supported_config.at(standin->rom_id()), "tags"),
            static_cast<std::int64_t>(standin->tags_offset()));

  // Built from the generated settings alone, so a wrong offset in them would show up here.
  Emulator emulator(made.process_config, made.supported_config);
  ASSERT_TRUE(emulator.rom_is_valid());
  EXPECT_EQ(emulator.write_name(16, "Zed"), WriteOutcome::kWritten);
  EXPECT_TRUE(standin->wait_for_tag(16, "Zed", std::chrono::seconds(2)));
}

INSTANTIATE_TEST_SUITE_P(DataIn, SetupOnTheStandin, ::testing::Values(false, true),
                         [](const auto& row) { return row.param ? "Library" : "Executable"; });

// The realistic layout: data in a versioned library among words that look alike, the
// memory inside a larger mapping, a cluster of pointers that equal it for now, a decoy.
TEST(GameSetup, FindsWhatARealisticEmulatorPrints) {
  StandinOptions options = named_options(false);
  // Appended rather than assigned, so that the --name arguments stay.
  options.extra_args.insert(options.extra_args.end(), {"--layout", "realistic"});
  auto standin = std::make_unique<Standin>(options);
  GameSetup setup(emulator_only(options), {"Ann", "Bob"});
  setup.start();
  answer_every_request(setup, standin, options);
  ASSERT_EQ(setup.end(), SetupEnd::kComplete) << ::testing::PrintToString(setup.report());
  const Settings made = build_config(setup.file_text()).process_config;
  const Settings truth = build_config(standin->ini_text()).process_config;
  for (const char* key : {"module", "base", "crc1", "crc2"}) {
    ASSERT_TRUE(made.contains(key)) << key << "\n" << setup.file_text();
    // The module is a name and is compared as text; the other keys are offsets and are compared by
    // value.
    if (std::string(key) == "module") {
      EXPECT_EQ(made.at(key), truth.at(key));
    } else {
      EXPECT_EQ(option(made, key), option(truth, key)) << key;
    }
  }
}

// A table that lies elsewhere after the restart: no pointer gives the same tags again.
TEST(GameSetup, StopsWhenNoMemoryPointerStays) {
  StandinOptions options = named_options(false);
  auto standin = std::make_unique<Standin>(options);
  GameSetup setup(emulator_only(options), {"Ann", "Bob"});
  setup.start();
  ASSERT_EQ(setup.request(), SetupRequest::kRestartSameGame);
  standin.reset();
  // Changed between the two runs, so a pointer found at the same place now gives a different
  // distance to the table and is dropped.
  options.tags = 0x3000;
  standin = std::make_unique<Standin>(options);
  setup.proceed();
  EXPECT_EQ(setup.end(), SetupEnd::kNoStableBase) << ::testing::PrintToString(setup.report());
}

// Calling proceed() without a restart must neither end setup nor move it on: the same request
// stays open and the last report line gives the reason.
TEST(GameSetup, AsksAgainWhenTheEmulatorWasNotRestarted) {
  const StandinOptions options = named_options(false);
  auto standin = std::make_unique<Standin>(options);
  GameSetup setup(emulator_only(options), {"Ann", "Bob"});
  setup.start();
  ASSERT_EQ(setup.request(), SetupRequest::kRestartSameGame);
  // Every candidate stays when nothing restarted: that proves nothing.
  setup.proceed();
  EXPECT_EQ(setup.end(), SetupEnd::kRunning);
  EXPECT_EQ(setup.request(), SetupRequest::kRestartSameGame);
  // Stops the test here if there are no lines, since back() on an empty vector is undefined.
  ASSERT_FALSE(setup.report().empty());
  EXPECT_NE(setup.report().back().find("same process"), std::string::npos);
}

TEST(GameSetup, KeepsWhatProcessHoldsAndFindsOnlyTheCheckWords) {
  StandinOptions options = named_options(false);
  auto standin = std::make_unique<Standin>(options);
  Settings process = emulator_only(options);
  // Handing over a known base is what makes setup skip the restart and go straight to the other
  // game.
  process["base"] = format_offset(static_cast<std::int64_t>(standin->base_offset()));
  GameSetup setup(process, {"Ann"});
  setup.start();
  // With the memory pointer known no restart is needed.
  ASSERT_EQ(setup.request(), SetupRequest::kLoadAnotherGame);
  answer_every_request(setup, standin, options);
  ASSERT_EQ(setup.end(), SetupEnd::kComplete) << ::testing::PrintToString(setup.report());
  const Config made = build_config(setup.file_text());
  // Compared as text: the given value must come through exactly as it was written, while crc1
  // below is a found value and is compared by number.
  EXPECT_EQ(made.process_config.at("base"), process.at("base"));
  EXPECT_EQ(option(made.process_config, "crc1"), static_cast<std::int64_t>(standin->crc1_offset()));
}

// The emulator runs but holds neither table entry under this name, so setup ends at the first step
// and asks for nothing more.
TEST(GameSetup, StopsWhenTheNamesAreNowhere) {
  const StandinOptions options = named_options(false);
  Standin standin(options);
  GameSetup setup(emulator_only(options), {"Nobody Here"});
  setup.start();
  EXPECT_EQ(setup.end(), SetupEnd::kNamesNowhere);
  EXPECT_EQ(setup.request(), SetupRequest::kNone);
}

TEST(GameSetup, StopsWhenNoEmulatorRuns) {
  GameSetup setup({{"name", private_name()}}, {"Ann"});
  setup.start();
  EXPECT_EQ(setup.end(), SetupEnd::kNotRunning);
}

// The names in a second table as well: each table gives other tags.
std::vector<std::uint8_t> stored_names() {
  // Two neighbouring entries, zero except for the encoded name at the start of each, so Bob lies
  // exactly one entry size after Ann.
  std::vector<std::uint8_t> entries(2 * Emulator::kTagEntrySize, 0);
  const Bytes ann = Emulator::encode_name("Ann");
  const Bytes bob = Emulator::encode_name("Bob");
  std::copy(ann.begin(), ann.end(), entries.begin());
  std::copy(bob.begin(), bob.end(), entries.begin() + Emulator::kTagEntrySize);
  return entries;
}

TEST(GameSetup, SeveralTablesThatStayAreNoAnswer) {
  const StandinOptions options = named_options(false);
  // The names belong at entry 16 and entries are 60 bytes, so a copy at 0x6000 + 960 = 0x63C0
  // reads as a second table whose tags are 0x6000, the value looked for in the report below.
  constexpr std::uint64_t kCopyAt = 0x6000 + 16 * 60;
  const auto copy_names = [](const Standin& standin) {
    ASSERT_TRUE(standin.write_memory(standin.memory_base() + kCopyAt, stored_names()));
  };
  auto standin = std::make_unique<Standin>(options);
  copy_names(*standin);
  GameSetup setup(emulator_only(options), {"Ann", "Bob"});
  setup.start();
  ASSERT_EQ(setup.request(), SetupRequest::kRestartSameGame);
  standin.reset();
  standin = std::make_unique<Standin>(options);
  copy_names(*standin);
  setup.proceed();
  EXPECT_EQ(setup.end(), SetupEnd::kSeveralTables);
  ASSERT_FALSE(setup.report().empty());
  EXPECT_NE(setup.report().back().find("0x6000"), std::string::npos) << setup.report().back();
}

}  // namespace
}  // namespace corvane
