// The built corvane-cli, copied to a folder of its own, finding its corvane.ini through
// the environment, and saying which file it read or where it looked.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "child_process.h"
#include "cli_run.h"
#include "private_home.h"
#include "spawn_file_actions.h"
#include "temp_dir.h"

extern char** environ;

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;
using testing::TempDir;

class CliSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_.path() / "bin");
    program_ = dir_.path() / "bin" / "corvane-cli";
    fs::copy_file(CORVANE_CLI_PATH, program_);
  }

  // Runs `corvane-cli config` with the XDG folders under the test's own.
  int run_config() {
    const fs::path out = dir_.path() / "out";
    const fs::path err = dir_.path() / "err";
    std::vector<std::string> env = testing::private_home_env(dir_.path() / "user");
    // ~ and the folders searched are the test's own.
    for (const std::string& entry : {"HOME=" + home().string(), std::string("XDG_CONFIG_HOME="),
                                     "XDG_CONFIG_DIRS=" + system().string()}) {
      testing::set_env(env, entry);
    }
    std::optional<int> status;
    {
      ChildProcess child({program_.string(), "config"}, {.env = env, .out = out, .err = err});
      status = child.wait_for_exit(std::chrono::seconds(30));
    }
    out_ = testing::read_file(out);
    err_ = testing::read_file(err);
    return status.value_or(-1);
  }
  fs::path home() const { return dir_.path() / "home"; }
  fs::path system() const { return dir_.path() / "etc"; }

  TempDir dir_;
  fs::path program_;
  std::string out_;
  std::string err_;
};

TEST_F(CliSearch, ConfigSaysWhichFileItRead) {
  fs::create_directories(home() / ".config/corvane");
  dir_.write("home/.config/corvane/corvane.ini",
             "[process]\nname = emu\nbase = 0\ncrc1 = 4\ncrc2 = 8\n");
  ASSERT_EQ(run_config(), 0) << err_;
  const auto json = nlohmann::json::parse(out_);
  EXPECT_EQ(json["file"], (home() / ".config/corvane/corvane.ini").string());
  EXPECT_EQ(json["process"]["name"], "emu");
}

// What a first start says, in the window's words: every place searched and the next step.
TEST_F(CliSearch, NoneFoundListsEveryPlaceTriedAndWhatToDo) {
  EXPECT_EQ(run_config(), 1);
  EXPECT_EQ(out_, "");
  EXPECT_EQ(err_,
            "An error occurred when reading the config 'corvane.ini':\n\n"
            "Type: MissingSection\nMessage:('process',)\n\n"
            "No corvane.ini was found.\n"
            "Corvane looked for corvane.ini in these places, in this order:\n  " +
                (dir_.path() / "bin/corvane.ini").string() + "\n  " +
                (home() / ".config/corvane/corvane.ini").string() + "\n  " +
                (system() / "corvane/corvane.ini").string() +
                "\nCopy corvane.ini.example to one of these places and fill in your game's "
                "offsets.\n");
}

// The package's layout: the program in bin/, the sample in share/doc/corvane/ beside it.
TEST_F(CliSearch, NoneFoundNamesTheExampleWhereThePackagePutsIt) {
  fs::create_directories(dir_.path() / "share/doc/corvane");
  const fs::path example = dir_.write("share/doc/corvane/corvane.ini.example", "[process]\n");
  EXPECT_EQ(run_config(), 1);
  EXPECT_TRUE(
      err_.ends_with("fill in your game's offsets.\nThe example is " + example.string() + ".\n"))
      << err_;
}

TEST_F(CliSearch, ADirectoryFoundIsNamedAsTheFileRead) {
  fs::create_directories(dir_.path() / "bin/corvane.ini");
  fs::create_directories(system() / "corvane");
  dir_.write("etc/corvane/corvane.ini", "[process]\nname = emu\n");
  EXPECT_EQ(run_config(), 1);
  EXPECT_TRUE(err_.ends_with("Type: MissingSection\nMessage:('process',)\n\nRead: " +
                             (dir_.path() / "bin/corvane.ini").string() +
                             " (not a regular file (directory))\n"))
      << err_;
}

// How the built corvane-cli ended with `args`, its standard output a pipe that nobody
// reads any more (`corvane-cli write 1 Ann | head -c1` once head has its byte): the wait
// status, or -1 when it did not end within 30 seconds (it is killed then).
int status_into_a_closed_pipe(const std::vector<std::string>& args) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return -1;
  ::close(ends[0]);
  testing::SpawnFileActions actions;
  posix_spawn_file_actions_adddup2(actions.get(), ends[1], STDOUT_FILENO);
  std::vector<std::string> words{CORVANE_CLI_PATH};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned =
      ::posix_spawn(&pid, CORVANE_CLI_PATH, actions.get(), nullptr, argv.data(), environ);
  ::close(ends[1]);
  if (spawned != 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return status;
}

// write's status tells what happened to the emulator; the line that only repeats it may
// be lost without the program dying of SIGPIPE.
TEST(CliWriteProgram, OutputLostToAClosedPipeKeepsTheStatusOfTheWrite) {
  cli_test::StandinWithConfig s;
  const int status = status_into_a_closed_pipe({"write", "--config", s.config(), "1", "Ann"});
  ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(s.standin.wait_for_tag(16, "Ann", std::chrono::seconds(2)));
}

}  // namespace
}  // namespace corvane
