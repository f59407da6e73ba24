// corvane-cli's commands run in-process for the tests, with what they printed.
#ifndef CORVANE_TESTS_EMULATOR_CLI_RUN_H_
#define CORVANE_TESTS_EMULATOR_CLI_RUN_H_

#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

#include "cli_commands.h"
#include "test_names.h"

namespace corvane::cli_test {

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

inline std::string private_name() { return corvane::private_name("cli-"); }

// A [process] section with distinct options filling about `bytes` bytes: far more memory
// once parsed than the text itself.
inline std::string many_options(std::size_t bytes) {
  std::string text = "[process]\n";
  for (int i = 0; text.size() < bytes; ++i) text += "k" + std::to_string(i) + " = 1\n";
  return text;
}

}  // namespace corvane::cli_test

#endif  // CORVANE_TESTS_EMULATOR_CLI_RUN_H_
