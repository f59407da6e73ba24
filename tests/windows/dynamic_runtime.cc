// Built without -static for the import check's own test: it then needs the MinGW
// runtime DLLs, which the check must reject.
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  std::cout << std::string(argv[0]) << ' ' << argc << '\n';
  return 0;
}
