// corvane-cli's commands, run in-process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "Vellox/platform.h"
#include "cli_run.h"
#include "emulator/emulator.h"

namespace corvane {
namespace {

using namespace cli_test;

using testing::MemoryPointer;

TEST(CliConfig, PrintsTablesAndParsedNumbers) {
  TempDir dir;
  // One file holds several number forms at once: a tags value under [DEFAULT], an underscore
  // inside base, a leading zero in crc1 and no crc2. The lowercase section name checks that ROM
  // identifiers are brought to upper case.
  const auto path = dir.write_config(
      "[DEFAULT]\ntags = 0x1000\n[process]\nname = emu\nbase = 0x1_0\ncrc1 = 010\n"
      "[abcdef01-0000ffff]\nname = Game \"One\"\n[app]\ntheme = dark\n");
  const Result r = run_cli({"config", "--config", path.string()});
  EXPECT_EQ(r.status, cli::kConfigProblems);
  // Problems are listed one to a line, each with the path repeated, a malformed value before the
  // missing one. The accepted 0x1_0 and the inherited tags must cause no line here.
  EXPECT_EQ(r.err, path.string() + ": [process] crc1: '010' is not a number\n" + path.string() +
                       ": [process] crc2: missing\n");
  // Parsing throws if standard output is not JSON, so this also proves that the problem lines did
  // not get mixed into it.
  const auto json = nlohmann::json::parse(r.out);
  EXPECT_EQ(json["app"]["theme"], "dark");
  EXPECT_EQ(json["process"]["name"], "emu");
  EXPECT_EQ(json["supported"]["ABCDEF01-0000FFFF"]["name"], "Game \"One\"");
  // The underscore only separates digits: 0x1_0 is read as 0x10, which is 16.
  EXPECT_EQ(json["numbers"]["process.base"], 16);
  EXPECT_TRUE(json["numbers"]["process.crc1"].is_null()) << "010 is malformed";
  EXPECT_TRUE(json["numbers"]["process.crc2"].is_null()) << "missing";
  // The ROM section has no tags of its own; 0x1000 comes from [DEFAULT] and is 4096 in decimal.
  // The key uses the upper-case form of the section name.
  EXPECT_EQ(json["numbers"]["ABCDEF01-0000FFFF.tags"], 4096);
}

struct ConfigCheckCase {
  const char* label;
  std::string text;
  // The exit status: 0 for a file without problems, cli::kConfigProblems when lines are listed.
  int status;
  std::vector<std::string> lines;  // on stderr, each after the file's path and ": "
};

// GoogleTest finds this overload by argument-dependent lookup and prints the label when a case
// fails, instead of the raw bytes of the struct.
void PrintTo(const ConfigCheckCase& c, std::ostream* out) { *out << c.label; }

// The fixture adds no state; it ties the parameter type to the suite name that TEST_P and
// INSTANTIATE_TEST_SUITE_P share.
class CliConfigCheck : public ::testing::TestWithParam<ConfigCheckCase> {};

// The tables are printed whether or not the file has problems; the problems go to stderr.
TEST_P(CliConfigCheck, ExitsWithTwoAfterListingTheProblems) {
  const ConfigCheckCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.write_config(c.text).string();
  const Result r = run_cli({"config", "--config", path});
  EXPECT_EQ(r.status, c.status);
  // The file entry must be the path just as it was given on the command line, in the problem case
  // too.
  EXPECT_EQ(nlohmann::json::parse(r.out)["file"], path);
  // Joining the lines and comparing the whole text also catches an extra line or a changed order,
  // and an empty list demands an empty stderr.
  std::string expected;
  for (const std::string& line : c.lines) expected += path + ": " + line + "\n";
  EXPECT_EQ(r.err, expected);
}

// In the second file the text after 0x71b8 stays part of the value, so the message quotes all of
// it and explains why. Its ROM section has a name but no tags, which is a second problem. The
// labels become part of the test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Files, CliConfigCheck,
    ::testing::Values(
        ConfigCheckCase{"Usable",
                        "[process]\nname = emu\nbase = 0x10\ncrc1 = 0x20\ncrc2 = 0x24\n"
                        "[0A1B2C3D-00FF00FF]\ntags = 0x1000\n",
                        0,
                        {}},
        ConfigCheckCase{"CommentAfterTheBaseAndNoTags",
                        "[process]\nname = emu\nbase = 0x71b8 ; pointer\ncrc1 = 0x20\n"
                        "crc2 = 0x24\n[0A1B2C3D-00FF00FF]\nname = G\n",
                        cli::kConfigProblems,
                        {"[process] base: '0x71b8 ; pointer' is not a number; a comment after a "
                         "value belongs to the value",
                         "[0A1B2C3D-00FF00FF] tags: missing"}}),
    [](const auto& test) { return std::string(test.param.label); });

TEST(CliConfig, BrokenFileGivesTheConfigurationMessage) {
  TempDir dir;
  // Section names are matched with their letter case, so [Process] does not count as process and
  // the required section is missing. That is worse than a bad value: no tables are printed and the
  // status is 1, not kConfigProblems.
  const auto path = dir.write_config("[Process]\nname = emu\n");
  const Result r = run_cli({"config", "--config", path.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "An error occurred when reading the config '" + path.string() +
                       "':\n\nType: MissingSection\nMessage:('process',)\n");
}

TEST(CliStatus, ShowsTheRowsAndBothBases) {
  const StandinWithConfig s;
  const Standin& standin = s.standin;

  const Result r = run_cli({"status", "--config", s.config()});
  ASSERT_EQ(r.status, 0) << r.err;
  // The stream's manipulators stay in force: the memory base relies on the uppercase and hex set
  // for the module base. std::dec has to come before the bit count, or 8 * 8 = 64 would be printed
  // as 40. The process id goes in first, while the stream is still decimal.
  std::ostringstream expected;
  expected << "Emulator: Found. \"" << image_name(private_name()) << "\" (" << standin.pid()
           << ")\n"
           << "Game ROM: Supported. \"Stand-in ROM\"\n"
           << "Module base: 0x" << std::uppercase << std::hex << standin.module_base() << "\n"
           << "Memory base: 0x" << standin.memory_base() << std::dec << " ("
           << standin.pointer_size() * 8 << "-bit emulator)\n";
  EXPECT_EQ(r.out, expected.str());
}

// With "module", the offsets count from that library: status shows where it lies, the
// executable's own base on a line before it, or that it is not loaded, in which case no
// ROM is identified; a library whose name differs only in letter case is named then.
TEST(CliStatus, ShowsTheModuleTheOffsetsCountFromOrThatItIsNotLoaded) {
  const StandinWithConfig s(StandinOptions{.data_in_library = true});
  const Standin& standin = s.standin;
  // Cuts the library's name out of the ini text. "module = " is 9 characters, so the name starts 9
  // past the match and its length is the distance to the line's end less 9. For "module = a.so"
  // the newline lies 13 past the match, which leaves 4.
  const std::string library = standin.ini_text().substr(
      standin.ini_text().find("module = ") + 9,
      standin.ini_text().find('\n', standin.ini_text().find("module = ")) -
          standin.ini_text().find("module = ") - 9);
  const auto status_with_module = [&](const std::string& module) {
    std::string ini = standin.ini_text();
    ini.replace(ini.find("module = " + library), 9 + library.size(), "module = " + module);
    s.dir.write_config(ini);
    return run_cli({"status", "--config", s.config()});
  };

  // This run uses the file as StandinWithConfig wrote it, so it has to come before the first call
  // of status_with_module.
  const Result loaded = run_cli({"status", "--config", s.config()});
  ASSERT_EQ(loaded.status, 0) << loaded.err;
  std::ostringstream module_line;
  // The module row is checked in two pieces. This one ends at the opening quote and memory_line
  // begins with the library's name, so whatever path stands between them is left open.
  module_line << "\nModule base: 0x" << std::uppercase << std::hex << standin.module_base()
              << " \"";
  std::ostringstream memory_line;
  memory_line << library << "\"\nMemory base: 0x" << std::uppercase << std::hex
              << standin.memory_base() << " (";
  EXPECT_NE(loaded.out.find("\nExecutable base: 0x"), std::string::npos) << loaded.out;
  EXPECT_NE(loaded.out.find(module_line.str()), std::string::npos) << loaded.out;
  EXPECT_NE(loaded.out.find(memory_line.str()), std::string::npos) << loaded.out;

  // A module that is not loaded is an answer and not a failure: the status stays 0, and the row
  // for the ROM shows the unreadable word for both halves of its identifier.
  const Result absent = status_with_module("not-" + library);
  ASSERT_EQ(absent.status, 0) << absent.err;
  const std::string unreadable(Emulator::kUnreadableWord);
  EXPECT_NE(absent.out.find("Game ROM: Not supported. \"" + unreadable + "-" + unreadable + "\"\n"),
            std::string::npos)
      << absent.out;
  EXPECT_TRUE(absent.out.ends_with("Module base: unknown\nMemory base: unknown (module \"not-" +
                                   library + "\" is not loaded)\n"))
      << absent.out;

  std::string upper = library;
  // The lambda takes unsigned char because std::toupper is undefined for negative values, which a
  // plain char can hold for bytes above 0x7F.
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  const Result other_case = status_with_module(upper);
  ASSERT_EQ(other_case.status, 0) << other_case.err;
  // Again two pieces around an open middle: the configured upper-case name with the hint first,
  // then the name as it is really spelled at the very end.
  EXPECT_NE(other_case.out.find("Memory base: unknown (module \"" + upper +
                                "\" is not loaded; loaded with another letter case: \""),
            std::string::npos)
      << other_case.out;
  EXPECT_TRUE(other_case.out.ends_with(library + "\")\n")) << other_case.out;
}

TEST(CliStatus, AMemoryBaseReadInPartIsUnreadable) {
  const StandinWithConfig s;
  const Standin& standin = s.standin;
  // The base's first two bytes are the last of the emulated memory; nothing follows it.
  const std::uint64_t base = standin.memory_base() + Standin::kMemorySize - 2;
  std::string ini = standin.ini_text();
  const std::size_t line = ini.find("base = ");
  // Stops here if the option is absent, since replace with npos as its position would throw
  // std::out_of_range and hide the cause.
  ASSERT_NE(line, std::string::npos);
  // The setting is an offset from the module base, so the absolute address is turned into a
  // difference. Memory may lie below the module: 0x1000 - 0x3000 wraps as unsigned, and the cast
  // makes it -8192, which is written as a signed decimal. The line's newline is kept.
  ini.replace(line, ini.find('\n', line) - line,
              "base = " + std::to_string(static_cast<std::int64_t>(base - standin.module_base())));
  s.dir.write_config(ini);

  const Result r = run_cli({"status", "--config", s.config()});
  ASSERT_EQ(r.status, 0) << r.err;
  // With an 8-byte pointer, 2 bytes can be read and 6 cannot. The partial value must not be shown
  // as an address, yet the emulator's bit width is still reported and the status remains 0.
  EXPECT_TRUE(r.out.ends_with("\nMemory base: unreadable (" +
                              std::to_string(standin.pointer_size() * 8) + "-bit emulator)\n"))
      << r.out;
}

// A check word that is there but no number is the file's fault, whether the other one is
// there or not.
TEST(CliStatus, CheckingFailureGivesTheCheckingMessage) {
  const Standin standin(StandinOptions{.program_name = private_name()});
  TempDir dir;
  // The second round leaves crc2 out. A missing word alone would give kIncomplete, but the
  // malformed crc1 takes precedence, and both rounds expect the same message.
  for (const std::string crc2 : {"crc2 = 0\n", ""}) {
    const auto path =
        dir.write_config("[process]\nname = " + private_name() + "\ncrc1 = word\n" + crc2);
    const Result r = run_cli({"status", "--config", path.string()});
    EXPECT_EQ(r.status, 1) << crc2;
    EXPECT_EQ(r.out, "") << crc2;
    EXPECT_EQ(r.err,
              "An error occurred when checking the emulator:\n\nType: MalformedNumber\n"
              "Message:('crc1', 'word')\n")
        << crc2;
  }
}

TEST(CliStatus, SaysNothingOfAccessWhenNoProcessHasTheName) {
  TempDir dir;
  const auto path = dir.write_config("[process]\nname = " + private_name() +
                                     "\nbase = 0x10\ncrc1 = 0x20\ncrc2 = 0x24\n");
  const Result r = run_cli({"status", "--config", path.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Emulator: Not Found.\nGame ROM: Not Found.\n");
}

struct IncompleteCase {
  const char* label;
  std::vector<std::string> left_out;  // options of the stand-in's [process] taken out
  bool running;
  bool memory_base;  // whether the memory base is shown
  // The rest of the output after "Missing in [process]: ", up to its newline, with "it" for one
  // option and "them" for several.
  const char* missing;
};

void PrintTo(const IncompleteCase& c, std::ostream* out) { *out << c.label; }

class CliStatusIncomplete : public ::testing::TestWithParam<IncompleteCase> {};

// While [process] lacks a check word, status still says whether the emulator is found and
// where its bases lie, then what is missing, and ends with its own status.
TEST_P(CliStatusIncomplete, ShowsTheEmulatorThenWhatIsMissing) {
  const IncompleteCase& c = GetParam();
  const StandinWithConfig s;
  const Standin& standin = s.standin;
  std::string ini = standin.ini_text();
  for (const std::string& option : c.left_out) ini = without_option(ini, option);
  // An emulator that does not run: no process has this name.
  if (!c.running)
    ini.replace(ini.find(private_name()), private_name().size(), private_name() + "-x");
  // Replaces the complete file with the edited one. Both edits, the options taken out and the
  // changed name, have to be made before this.
  s.dir.write_config(ini);

  const Result r = run_cli({"status", "--config", s.config()});
  EXPECT_EQ(r.status, cli::kIncomplete);
  // Missing options are part of the normal report on standard output; only the exit status sets
  // this apart from a full answer.
  EXPECT_EQ(r.err, "");
  // No Game ROM row is built for either branch: the ROM is not identified while a check word is
  // missing, so the bases follow the emulator's row directly.
  std::ostringstream expected;
  if (c.running) {
    expected << "Emulator: Found. \"" << image_name(private_name()) << "\" (" << standin.pid()
             << ")\nModule base: 0x" << std::uppercase << std::hex << standin.module_base() << "\n";
    if (c.memory_base) {
      expected << "Memory base: 0x" << standin.memory_base() << std::dec << " ("
               << standin.pointer_size() * 8 << "-bit emulator)\n";
    }
  } else {
    expected << "Emulator: Not Found.\n";
  }
  expected << "Missing in [process]: " << c.missing;
  EXPECT_EQ(r.out, expected.str());
}

// NameAlone lacks base as well, so the module base can be shown but the memory base cannot. In
// NotRunning the memory_base flag has no effect, because the test reads it just for a running
// emulator.
INSTANTIATE_TEST_SUITE_P(
    Sections, CliStatusIncomplete,
    ::testing::Values(
        IncompleteCase{"NoCheckWords",
                       {"crc1", "crc2"},
                       true,
                       true,
                       "crc1, crc2. corvane-cli setup finds them.\n"},
        IncompleteCase{"NoCrc2", {"crc2"}, true, true, "crc2. corvane-cli setup finds it.\n"},
        IncompleteCase{"NameAlone",
                       {"base", "crc1", "crc2"},
                       true,
                       false,
                       "base, crc1, crc2. corvane-cli setup finds them.\n"},
        IncompleteCase{
            "NotRunning", {"crc1"}, false, false, "crc1. corvane-cli setup finds it.\n"}),
    [](const auto& test) { return std::string(test.param.label); });

// A game that corvane.ini does not list: status and a write both say what to add.
TEST(CliUnlistedRom, StatusAndWriteGiveTheSectionToAdd) {
  StandinWithConfig s;
  const std::string other = s.standin.switch_rom();
  const std::string step =
      "Add a section [" + other + "] with its tags to corvane.ini (corvane-cli find finds them).";

  const Result status = run_cli({"status", "--config", s.config()});
  ASSERT_EQ(status.status, 0) << status.err;
  EXPECT_NE(status.out.find("\nGame ROM: Not supported. \"" + other + "\"\n" + step + "\n"),
            std::string::npos)
      << status.out;

  // Status treats the unlisted ROM as information and returns 0, while write has failed at its
  // task and returns kNoSupportedRom. Both must give the same advice, word for word.
  const Result write = run_cli({"write", "--config", s.config(), "1", "Ann"});
  EXPECT_EQ(write.status, cli::kNoSupportedRom);
  EXPECT_TRUE(
      write.err.starts_with("Player 1 (tag entry 16): not written: no supported ROM. " + step))
      << write.err;
}

// Without an emulator, write says so and gives the two rows as status does, each on a
// line of its own.
TEST(CliWrite, WithoutAnEmulatorGivesTheRowsOnLinesOfTheirOwn) {
  TempDir dir;
  // The file holds neither base nor check words, yet the message is about the emulator: its
  // absence is reported ahead of missing options.
  const auto path = dir.write_config("[process]\nname = " + private_name() + "\n");
  const Result r = run_cli({"write", "--config", path.string(), "1", "Ann"});
  EXPECT_EQ(r.status, cli::kNoSupportedRom);
  EXPECT_EQ(r.err,
            "Player 1 (tag entry 16): not written: the emulator is not running.\n"
            "Emulator: Not Found.\nGame ROM: Not Found.\n");
}

TEST(CliWrite, WritesThePlayersTagEntryAndShowsTheStoredName) {
  StandinWithConfig s;

  const Result r = run_cli({"write", "--config", s.config(), "3", "Zo\xC3\xAB"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Player 3 (tag entry 18): name written as \"Zo?\" (ASCII only).\n"
            "Game ROM: Supported. \"Stand-in ROM\"\n");
  EXPECT_TRUE(s.standin.wait_for_tag(18, "Zo?", std::chrono::seconds(3)));
}

struct WriteCase {
  const char* label;
  MemoryPointer pointer;
  std::uint64_t tags;
  // The PLAYER argument as typed on the command line.
  const char* port;
  int status;
  const char* err_start;
};

void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.label; }

class CliWriteOutcome : public ::testing::TestWithParam<WriteCase> {};

TEST_P(CliWriteOutcome, EndsWithItsOwnStatus) {
  const WriteCase& c = GetParam();
  const StandinWithConfig s(StandinOptions{.tags = c.tags, .memory_pointer = c.pointer});

  const Result r = run_cli({"write", "--config", s.config(), c.port, "Ann"});
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.out, "");
  // rfind with position 0 can match only at the start, so this is a prefix test; the text after
  // the prefix is not compared.
  EXPECT_EQ(r.err.rfind(c.err_start, 0), 0u) << r.err;
}

// The last player's name field starts 12 bytes before the end of the stand-in's memory.
constexpr std::uint64_t kCrossingTags =
    Standin::kMemorySize - player_tag(kPlayers - 1) * std::uint64_t{Emulator::kTagEntrySize} - 12;

// The second case moves the tag table so that entry 19 starts at kMemorySize - 12. Twelve bytes of
// player 4's name field lie inside the memory and the rest outside, so the field as a whole cannot
// be written. In the first case the base itself is zero, which counts as unreadable memory and has
// another status.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, CliWriteOutcome,
    ::testing::Values(WriteCase{"MemoryBaseZero", MemoryPointer::kZero, 0x1000, "1",
                                cli::kMemoryUnreadable,
                                "Player 1 (tag entry 16): not written: the emulator's memory could "
                                "not be read.\n"},
                      WriteCase{"FieldCrossingTheEnd", MemoryPointer::kMemory, kCrossingTags, "4",
                                cli::kNotWritable,
                                "Player 4 (tag entry 19): not written: the name field is not in "
                                "memory the emulator can write.\n"}),
    [](const auto& test) { return std::string(test.param.label); });

// While another Corvane has its turn at the emulator, write waits a second, says so,
// naming the holder where the system tells it (here this very test), and writes nothing.
TEST(CliWriteTurn, AnotherWriterEndsWithNineAndWritesNothing) {
  const StandinWithConfig s;
  const vellox::os::ProcessHandle emulator = vellox::os::OpenProcessById(
      vellox::os::kQueryInformation, static_cast<vellox::os::ProcessId>(s.standin.pid()));
  // Another thread holds the turn, as a turn belongs to the thread that took it.
  std::promise<bool> taken;
  // Keeps the other thread, and with it the turn, in place until the command has finished.
  std::promise<void> done;
  std::thread other([&] {
    // The zero means no waiting: the turn is taken at once or not at all, and the result goes
    // through the promise. The object lives until the thread's function returns, so the turn lasts
    // for the entire command.
    const vellox::os::WriterTurn turn(emulator, 0);
    taken.set_value(static_cast<bool>(turn));
    done.get_future().wait();
  });
  // Blocks until the other thread has tried to take the turn. Without this the command could start
  // first and write. The result is kept and asserted later, because a fatal assertion here would
  // return and destroy a joinable thread, which ends the program.
  const bool other_has_it = taken.get_future().get();
  // Address of player 1's name: memory base, plus the table's offset, plus 16 entries. The factor
  // is widened to 64 bits before the multiplication.
  const std::uint64_t field = s.standin.memory_base() + s.standin.tags_offset() +
                              player_tag(0) * std::uint64_t{Emulator::kTagEntrySize};
  const auto before = s.standin.read_memory(field, Emulator::kNameSize);

  const Result r = run_cli({"write", "--config", s.config(), "1", "Ann"});
  // Must come before join, as the thread waits for this value and would otherwise never end.
  done.set_value();
  other.join();

  ASSERT_TRUE(other_has_it);
  EXPECT_EQ(r.status, cli::kAnotherWriter);
#ifdef _WIN32
  const std::string holder;  // a mutex does not tell who holds it
#else
  // The command runs inside this process, so the holder it reports is the test's own executable
  // and process id.
  const std::string holder = ": \"" +
                             std::filesystem::read_symlink("/proc/self/exe").filename().string() +
                             "\" (process " + std::to_string(vellox::os::CurrentProcessId()) + ")";
#endif
  EXPECT_EQ(r.err,
            "Player 1 (tag entry 16): not written: another Corvane is writing to this "
            "emulator" +
                holder + ".\n");
  // Compares the entire name field with the copy taken before the command, so even a partly
  // written name would show.
  EXPECT_EQ(s.standin.read_memory(field, Emulator::kNameSize), before);
}

TEST(CliNoRom, WriteAndReadEndWithTwo) {
  TempDir dir;
  const auto path = dir.write_config("[process]\nname = " + private_name() + "\n");
  const Result write = run_cli({"write", "--config", path.string(), "1", "Ann"});
  EXPECT_EQ(write.status, cli::kNoSupportedRom);
  EXPECT_TRUE(
      write.err.starts_with("Player 1 (tag entry 16): not written: the emulator is not running.\n"))
      << write.err;
  // The same file and the same absent emulator give read the same status as write, though its
  // message speaks of reading.
  const Result read = run_cli({"read", "--config", path.string()});
  EXPECT_EQ(read.status, cli::kNoSupportedRom);
  EXPECT_NE(read.err.find("nothing read"), std::string::npos) << read.err;
}

TEST(CliWrite, AValueThatIsNoNumberIsNamedAndNothingIsWritten) {
  // The emulator runs and its check words are left intact, so the altered base is the one obstacle
  // to the write.
  Standin standin(StandinOptions{.program_name = private_name()});
  std::string ini = standin.ini_text();
  const std::size_t base = ini.find("base = ");
  ASSERT_NE(base, std::string::npos) << ini;
  ini.replace(base, ini.find('\n', base) - base, "base = 0x71b8 ; pointer");
  TempDir dir;
  const auto path = dir.write_config(ini);

  const Result r = run_cli({"write", "--config", path.string(), "2", "Ann"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "Player 2 (tag entry 17): not written: `base` is not a number ('0x71b8 ; pointer').\n");
  // A wait of zero looks once without delay. Nothing is expected to arrive, and player 2's entry
  // must still be empty.
  EXPECT_TRUE(standin.wait_for_tag(17, "", std::chrono::milliseconds(0)));
}

// A failure is told in one set of words, whichever command meets it: read (whose
// failure ends the command) says what write and the window's status bar say after "not
// written: ". A tag table beyond every emulator's reach has words of its own.
TEST(CliRead, AFailureIsToldInTheWordsOfAWrite) {
  Standin standin(StandinOptions{.program_name = private_name()});
  std::string ini = standin.ini_text();
  const std::size_t tags = ini.find("tags = ");
  ASSERT_NE(tags, std::string::npos) << ini;
  // This is the largest signed 64-bit number, 2^63 - 1, so adding the distance to player 1's entry
  // goes past the signed range.
  ini.replace(tags, ini.find('\n', tags) - tags, "tags = 0x7FFFFFFFFFFFFFFF");
  TempDir dir;
  const auto path = dir.write_config(ini);

  const Result write = run_cli({"write", "--config", path.string(), "1", "Ann"});
  const Result read = run_cli({"read", "--config", path.string()});
  const std::string written_head = "Player 1 (tag entry 16): not written: ";
  // Has to be fatal: the substr below drops this head by its length and would throw if the message
  // were shorter.
  ASSERT_TRUE(write.err.starts_with(written_head + "the tag entry's address")) << write.err;
  EXPECT_EQ(read.status, 1);
  // Takes write's reason with the player's part cut off and expects it behind the program's name,
  // so the two commands are compared with each other and not with a fixed text.
  EXPECT_EQ(read.err, "corvane-cli: " + write.err.substr(written_head.size()));
}

TEST(CliWrite, AfterTwoDashesEveryArgumentIsAnOperand) {
  StandinWithConfig s;

  // The first --config is still an option and names the file. After the dashes the same word is
  // plain text and becomes the player's name; the dashes themselves are not an operand.
  const Result r = run_cli({"write", "--config", s.config(), "--", "2", "--config"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(s.standin.wait_for_tag(17, "--config", std::chrono::seconds(2)));
  // Here the dashes come first, so "2", "--config" and the path are three operands where write
  // takes two.
  EXPECT_EQ(run_cli({"write", "--", "2", "--config", s.config()}).status, cli::kUsageError);
}

TEST(CliRead, PrintsTheFourPlayersEntries) {
  const StandinWithConfig s;
  // Fills two of the four entries through the write command. Both must succeed, or read would have
  // nothing to show for them; players 2 and 4 stay unwritten and print as empty names.
  ASSERT_EQ(run_cli({"write", "--config", s.config(), "1", "Ann"}).status, 0);
  ASSERT_EQ(run_cli({"write", "--config", s.config(), "3", "A \"B\"\\C"}).status, 0);

  const Result r = run_cli({"read", "--config", s.config()});
  ASSERT_EQ(r.status, 0) << r.err;
  // A quote and a backslash inside a name are each printed with a backslash before them, so the
  // closing quote stays recognisable. The literal escapes them once more for C++.
  EXPECT_EQ(r.out,
            "Player 1 (tag entry 16): \"Ann\"\n"
            "Player 2 (tag entry 17): \"\"\n"
            "Player 3 (tag entry 18): \"A \\\"B\\\"\\\\C\"\n"
            "Player 4 (tag entry 19): \"\"\n");
}

TEST(CliRead, EntryCrossingTheEndOfMemoryIsUnreadable) {
  // 0x01: bytes the game may hold that are not printable.
  const StandinWithConfig s(StandinOptions{.tags = kCrossingTags, .fill = 0x01});

  // Entries 16 to 18 end before the memory does, so three names are printed even though the
  // command ends with a failure status. One unreadable entry does not hold back the others.
  const Result r = run_cli({"read", "--config", s.config()});
  EXPECT_EQ(r.status, cli::kMemoryUnreadable);
  std::string ones;
  // With no zero byte in the field the name runs to its full size, and each byte is printed as the
  // four characters \x01.
  for (std::size_t i = 0; i < Emulator::kNameSize; ++i) ones += "\\x01";
  EXPECT_EQ(r.out, "Player 1 (tag entry 16): \"" + ones + "\"\nPlayer 2 (tag entry 17): \"" + ones +
                       "\"\nPlayer 3 (tag entry 18): \"" + ones +
                       "\"\nPlayer 4 (tag entry 19): unreadable\n");
}

// A stream that takes no byte, as standard output on a full disk or a closed pipe.
class LostOutput : public std::streambuf {
 protected:
  // Returning eof is how a stream buffer reports that a character could not be stored; the ostream
  // then enters a failed state.
  int_type overflow(int_type /*c*/) override { return traits_type::eof(); }
  // A count below the requested one tells the stream that a block write fell short.
  std::streamsize xsputn(const char* /*s*/, std::streamsize /*n*/) override { return 0; }
  // -1 makes a flush fail too, so a command that checks the stream after flushing also sees the
  // loss.
  int sync() override { return -1; }
};

class CliLostOutput : public ::testing::TestWithParam<std::string> {};

// Output that never arrived is no success: the command says so on stderr and ends with 1.
TEST_P(CliLostOutput, EndsWithOneAndSaysSo) {
  const StandinWithConfig s;
  LostOutput lost;
  std::ostream out(&lost);
  std::ostringstream err;
  // Calls cli::run directly, because this test has to supply its own output stream. Standard error
  // stays a working stream, so the complaint can be read.
  const int status = cli::run({GetParam(), "--config", s.config()}, out, err);
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(err.str().ends_with("corvane-cli: standard output could not be written\n"))
      << err.str();
}

// These three commands need nothing beyond --config, so one argument list fits them all. Each
// command's name also serves as the test's name.
INSTANTIATE_TEST_SUITE_P(Commands, CliLostOutput, ::testing::Values("config", "status", "read"),
                         [](const auto& test) { return test.param; });

TEST(CliUsage, HelpPrintsTheUsageOnStandardOutput) {
  // Asking for help is a success: status 0, text on standard output and an empty stderr, unlike
  // the usage errors further down.
  for (const char* flag : {"--help", "-h"}) {
    const Result r = run_cli({flag});
    EXPECT_EQ(r.status, 0) << flag;
    EXPECT_EQ(r.out.rfind("Usage: corvane-cli config", 0), 0u) << flag;
    EXPECT_NE(r.out.find("corvane-cli read"), std::string::npos) << flag;
    EXPECT_EQ(r.err, "") << flag;
  }
}

struct PlayerCase {
  // Kept as text because it is passed to the command unchanged and also names the test.
  const char* player;
  int tag;
};

void PrintTo(const PlayerCase& c, std::ostream* out) { *out << c.player; }

class CliWritePlayer : public ::testing::TestWithParam<PlayerCase> {};

// Players count as the window's rows do; the output names the tag entry behind each.
TEST_P(CliWritePlayer, WritesTheWindowsRowOfThatNumber) {
  const PlayerCase& c = GetParam();
  StandinWithConfig s;

  const Result r = run_cli({"write", "--config", s.config(), c.player, "Ann"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Leaves the rest of the output open, since the row for the ROM follows.
  EXPECT_TRUE(r.out.starts_with("Player " + std::string(c.player) + " (tag entry " +
                                std::to_string(c.tag) + "): name written.\n"))
      << r.out;
  EXPECT_TRUE(s.standin.wait_for_tag(c.tag, "Ann", std::chrono::seconds(3)));
}

// The two ends of the range: player 1 is entry 16 and player 4 is entry 16 + 4 - 1 = 19.
INSTANTIATE_TEST_SUITE_P(FirstAndLast, CliWritePlayer,
                         ::testing::Values(PlayerCase{"1", 16}, PlayerCase{"4", 19}),
                         [](const auto& test) { return std::string(test.param.player); });

class CliWriteBadPlayer : public ::testing::TestWithParam<const char*> {};

// Refused before corvane.ini is read, so no emulator is needed to tell them.
TEST_P(CliWriteBadPlayer, IsRefusedInTheWindowsTerms) {
  // No --config is given. The player is checked first, so the result does not depend on any
  // settings file or emulator.
  const Result r = run_cli({"write", GetParam(), "Ann"});
  EXPECT_EQ(r.status, cli::kUsageError);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "corvane-cli write: players are numbered 1 to 4, as in the window\n"
            "Try 'corvane-cli --help'.\n");
}

// 0 and 5 lie just outside the range; "01" and "+1" would pass a lenient number parser, so they
// show that just the plain digit is accepted. No name function is given: "+1" and the empty string
// could not be test names, and GoogleTest numbers the cases instead.
INSTANTIATE_TEST_SUITE_P(Numbers, CliWriteBadPlayer,
                         ::testing::Values("0", "5", "01", "+1", "", "one"));

struct UsageCase {
  const char* label;
  // The arguments after the program's name; an empty list stands for a call without any.
  std::vector<std::string> args;
  const char* said;  // the one line before "Try 'corvane-cli --help'."
};

void PrintTo(const UsageCase& c, std::ostream* out) { *out << c.label; }

class CliBadCommandLine : public ::testing::TestWithParam<UsageCase> {};

// A bad command line gets one line on what is wrong and where the usage is, not the whole
// usage, which would bury it.
TEST_P(CliBadCommandLine, SaysWhatIsWrongInOneLine) {
  const Result r = run_cli(GetParam().args);
  EXPECT_EQ(r.status, cli::kUsageError);
  EXPECT_EQ(r.out, "");
  // Compares all of stderr, so printing the full usage as well would fail.
  EXPECT_EQ(r.err, std::string(GetParam().said) + "\nTry 'corvane-cli --help'.\n");
}

// The prefix tells how far parsing got: just the program's name while no command is known, the
// command's name after that. For write, one absent operand and two have different wording, and a
// third operand is quoted as unexpected.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, CliBadCommandLine,
    ::testing::Values(
        UsageCase{"Nothing", {}, "corvane-cli: a command is missing"},
        UsageCase{"UnknownCommand", {"frobnicate"}, "corvane-cli: unknown command 'frobnicate'"},
        UsageCase{"ConfigWithoutFile",
                  {"config", "--config"},
                  "corvane-cli config: --config needs a FILE"},
        UsageCase{"StatusWithAnOperand",
                  {"status", "extra"},
                  "corvane-cli status: unexpected operand 'extra'"},
        UsageCase{
            "ReadWithAnOperand", {"read", "extra"}, "corvane-cli read: unexpected operand 'extra'"},
        UsageCase{"WriteWithoutName", {"write", "1"}, "corvane-cli write: NAME is missing"},
        UsageCase{"WriteWithNothing", {"write"}, "corvane-cli write: PLAYER and NAME are missing"},
        UsageCase{"WriteWithThree",
                  {"write", "1", "Ann", "Bo"},
                  "corvane-cli write: unexpected operand 'Bo'"}),
    [](const auto& test) { return std::string(test.param.label); });

// The one version, as corvane-cli reports it.
TEST(CliVersion, BothSpellingsPrintTheProjectVersion) {
  for (const char* option : {"--version", "-V"}) {
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(cli::run({option}, out, err), 0) << option;
    // CORVANE_PROJECT_VERSION is a string literal that the compiler joins with its neighbours, so
    // the expected text follows the build's version without an edit here.
    EXPECT_EQ(out.str(), "corvane-cli " CORVANE_PROJECT_VERSION "\n") << option;
    EXPECT_EQ(err.str(), "") << option;
  }
}

TEST(CliVersion, HelpListsIt) {
  std::ostringstream out;
  std::ostringstream err;
  ASSERT_EQ(cli::run({"--help"}, out, err), 0);
  // The newline in the searched text requires the option to stand at the end of its usage line.
  EXPECT_NE(out.str().find("corvane-cli --version\n"), std::string::npos) << out.str();
}

class CliFindUsage : public ::testing::TestWithParam<std::vector<std::string>> {};

// Refused before any file is read.
TEST_P(CliFindUsage, RefusesTheCommandLine) {
  const Result r = run_cli(GetParam());
  EXPECT_EQ(r.status, cli::kUsageError);
  EXPECT_EQ(r.out, "");
  // Only asks for some message; the wording is left open, unlike in CliBadCommandLine.
  EXPECT_NE(r.err, "");
}

// Covers find without a name, with five names and with an empty one, then a span that is zero, not
// a number or left out. --span is also refused for read, --save may be combined neither with a
// name nor with --compare, and --compare needs a value.
INSTANTIATE_TEST_SUITE_P(
    Lines, CliFindUsage,
    ::testing::Values(std::vector<std::string>{"find"},
                      std::vector<std::string>{"find", "A", "B", "C", "D", "E"},
                      std::vector<std::string>{"find", "Ann", ""},
                      std::vector<std::string>{"find", "--span", "0", "Ann"},
                      std::vector<std::string>{"find", "--span", "lots", "Ann"},
                      std::vector<std::string>{"find", "Ann", "--span"},
                      std::vector<std::string>{"read", "--span", "4K"},
                      std::vector<std::string>{"find", "--save", "w", "Ann"},
                      std::vector<std::string>{"find", "--save", "w", "--compare", "w"},
                      std::vector<std::string>{"find", "--compare"}));

}  // namespace
}  // namespace corvane
