// A private temporary directory for a test, with a helper to put a corvane.ini in it.
#ifndef CORVANE_TESTS_SUPPORT_TEMP_DIR_H_
#define CORVANE_TESTS_SUPPORT_TEMP_DIR_H_

#include <filesystem>
#include <string>
#include <string_view>

namespace corvane::testing {

// A new, empty directory under the system's temporary directory. Destruction removes it
// with everything in it. Throws std::filesystem::filesystem_error when it cannot be made.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Writes `content` byte for byte to the file `name` in the directory, replacing it if
  // present, and returns the file's path.
  std::filesystem::path write(const std::string& name, std::string_view content) const;

  // Writes `ini` as "corvane.ini" in the directory; returns its path.
  std::filesystem::path write_config(std::string_view ini) const;

 private:
  std::filesystem::path path_;
};

}  // namespace corvane::testing

#endif  // CORVANE_TESTS_SUPPORT_TEMP_DIR_H_
