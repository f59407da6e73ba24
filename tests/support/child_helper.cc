// A small program for the child-process tests, the same on every system.
//   child_helper args A B ...   prints each argument on a line of its own
//   child_helper env NAME       prints the value of NAME, or "(unset)"
//   child_helper echo           prints every line read from stdin, "eof" at its end,
//                               and exits with status 3
//   child_helper partial        prints "no line break" without one and exits
//   child_helper exit N         exits with status N
//   child_helper wait           waits for the end of stdin, then exits with status 0
#include <cstdlib>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "args") {
    for (int i = 2; i < argc; ++i) std::cout << argv[i] << '\n';
  } else if (mode == "env" && argc == 3) {
    const char* value = std::getenv(argv[2]);
    std::cout << (value != nullptr ? value : "(unset)") << '\n';
  } else if (mode == "echo") {
    for (std::string line; std::getline(std::cin, line);) std::cout << line << std::endl;
    std::cout << "eof" << std::endl;
    return 3;
  } else if (mode == "partial") {
    std::cout << "no line break";
  } else if (mode == "exit" && argc == 3) {
    return std::atoi(argv[2]);
  } else if (mode == "wait") {
    for (std::string line; std::getline(std::cin, line);) {
    }
  } else {
    std::cerr << "child_helper: bad command line\n";
    return 64;
  }
  return 0;
}
