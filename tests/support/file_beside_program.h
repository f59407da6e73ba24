// A file beside the running test program (where the programs look for corvane.ini),
// removed when the object goes.
#ifndef CORVANE_TESTS_SUPPORT_FILE_BESIDE_PROGRAM_H_
#define CORVANE_TESTS_SUPPORT_FILE_BESIDE_PROGRAM_H_

#include <filesystem>
#include <fstream>
#include <string>

#include "base/exe_dir.h"

namespace corvane::testing {

class FileBesideProgram {
 public:
  FileBesideProgram(const std::string& name, const std::string& text)
      : path_(executable_directory() / name) {
    std::ofstream(path_, std::ios::binary) << text;
  }
  ~FileBesideProgram() { std::filesystem::remove(path_); }
  FileBesideProgram(const FileBesideProgram&) = delete;
  FileBesideProgram& operator=(const FileBesideProgram&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace corvane::testing

#endif  // CORVANE_TESTS_SUPPORT_FILE_BESIDE_PROGRAM_H_
