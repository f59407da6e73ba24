#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "cli_commands.h"

int main(int argc, char** argv) {
  // A reader that has gone (`| head -c1`) must not end the program before it gives its
  // status: lost output is an error of the stream, which run() weighs per command.
  std::signal(SIGPIPE, SIG_IGN);
  const std::vector<std::string> args(argv + 1, argv + argc);
  return corvane::cli::run(args, std::cout, std::cerr);
}
