// corvane-cli's commands run in-process for the tests, with what they printed, and the
// stand-in emulator with a corvane.ini that finds it.
#ifndef CORVANE_TESTS_CLI_CLI_RUN_H_
#define CORVANE_TESTS_CLI_CLI_RUN_H_

#include <cstddef>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli_commands.h"
#include "private_name.h"
#include "standin.h"
#include "temp_dir.h"

namespace corvane::cli_test {

using testing::image_name;
using testing::private_name;
using testing::Standin;
using testing::StandinOptions;
using testing::TempDir;

struct Result {
  int status;
  std::string out;
  std::string err;
};

inline Result run_cli(const std::vector<std::string>& args) {
  std::ostringstream out;
  std::ostringstream err;
  const int status = cli::run(args, out, err);
  return {status, out.str(), err.str()};
}

// A stand-in copy under the test's own name, started with `options`, and the corvane.ini
// it printed, alone in a folder.
struct StandinWithConfig {
  explicit StandinWithConfig(StandinOptions options = {})
      : standin(own_name(std::move(options))), path(dir.write_config(standin.ini_text())) {}

  // The path of corvane.ini, as a command line takes it.
  std::string config() const { return path.string(); }

  Standin standin;
  TempDir dir;
  std::filesystem::path path;

 private:
  static StandinOptions own_name(StandinOptions options) {
    options.program_name = private_name();
    return options;
  }
};

// `ini` without the line that sets option `key` ("crc1 = ..."), the first such line.
inline std::string without_option(std::string ini, const std::string& key) {
  const std::size_t line = ini.find("\n" + key + " = ");
  if (line != std::string::npos) ini.erase(line + 1, ini.find('\n', line + 1) - line);
  return ini;
}

// A [process] section with distinct options filling about `bytes` bytes: far more memory
// once parsed than the text itself.
inline std::string many_options(std::size_t bytes) {
  std::string text = "[process]\n";
  for (int i = 0; text.size() < bytes; ++i) text += "k" + std::to_string(i) + " = 1\n";
  return text;
}

}  // namespace corvane::cli_test

#endif  // CORVANE_TESTS_CLI_CLI_RUN_H_
