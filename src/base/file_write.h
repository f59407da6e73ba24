// Writing a file that Corvane makes for the user (a corvane.ini, a saved search) without
// trusting what lies at its path: never through a link someone planted, never half written.
#ifndef CORVANE_BASE_FILE_WRITE_H_
#define CORVANE_BASE_FILE_WRITE_H_

#include <filesystem>
#include <string>
#include <string_view>

namespace corvane {

struct FileWrite {
  enum class Result {
    kWritten,
    kExists,  // something is at the path already (a file, a folder, a link, even a broken one)
    kFailed,  // `problem` says why
  };
  Result result = Result::kFailed;
  std::string problem;
};

// Writes `bytes` to a new file at `path`, created by this user and writable by nobody
// else (Linux: mode 0644 less the umask; Windows: the folder's inherited rights). Never
// replaces anything at the path: kExists then. The bytes go to a new file beside it first,
// synced, which takes the name only once whole, so a failure (a full disk, say) leaves no
// file at the path and nothing partial.
FileWrite write_new_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace corvane

#endif  // CORVANE_BASE_FILE_WRITE_H_
