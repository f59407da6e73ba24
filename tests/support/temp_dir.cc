#include "temp_dir.h"

#include <fstream>
#include <random>
#include <system_error>

namespace corvane::testing {

TempDir::TempDir() {
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  std::random_device random;
  // create_directory reports an existing directory as false, so a name taken by a
  // concurrent test is never shared; draw again.
  for (;;) {
    path_ = base / ("corvane-test-" + std::to_string(random()));
    if (std::filesystem::create_directory(path_)) return;
  }
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::write(const std::string& name, std::string_view content) const {
  std::filesystem::path file = path_ / name;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  out.close();
  if (!out) {
    throw std::filesystem::filesystem_error("cannot write", file,
                                            std::make_error_code(std::errc::io_error));
  }
  return file;
}

std::filesystem::path TempDir::write_config(std::string_view ini) const {
  return write("corvane.ini", ini);
}

}  // namespace corvane::testing
