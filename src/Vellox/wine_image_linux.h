// A Windows program run by Wine on Linux: its process's "exe" link names the Wine loader,
// not the program. The program's own image is the ".exe" file that Wine maps into the
// process, which the process's "maps" file shows under its Unix path. Linux only; the
// portable Vellox headers do not include it.
#ifndef CORVANE_VELLOX_WINE_IMAGE_LINUX_H_
#define CORVANE_VELLOX_WINE_IMAGE_LINUX_H_

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Vellox/platform.h"

namespace vellox::os {

// True when `exe_path`, the target of a process's "exe" link, is a Wine loader: its file
// name is "wine", "wine64", "wine-preloader" or "wine64-preloader", in any folder.
// Wine's own programs (wineserver, and services.exe and the like, which run under the
// loader) are not loaders themselves.
bool IsWineLoader(std::string_view exe_path);

// The main image of a Windows program as one line of a maps file shows it.
struct WineImage {
  Address base = 0;  // where the image starts: its module base
  std::string path;  // its Unix path, without a trailing " (deleted)"
  dev_t device = 0;
  ino_t inode = 0;
};

// The program's image in `maps`, the text of a process's "maps" file: the lowest image of
// a file whose name ends in ".exe" (in any case). An image is laid out as Wine loads one:
// its header, a private mapping of the file from offset 0, followed without a gap by its
// sections at their places (mappings of the same file, or memory that Wine copied them
// into), at least one of them executable. A view of a file mapped as data (the whole
// file at once, or shared, with no executable section after it) is no image, nor is a
// mapping from elsewhere than the file's start; DLLs, other files, anonymous memory and
// lines of another shape are passed over. A file deleted while mapped keeps its path.
// nullopt when there is no such image (a native process, or a Wine process before its
// program is loaded).
std::optional<WineImage> FindWineImage(std::string_view maps);

// True when `line`, a line of a maps file, maps a file named exactly `file_name`: its path
// ends in "/<file_name>", with or without the " (deleted)" of a file deleted while mapped.
bool MapsLineNamesFile(std::string_view line, std::string_view file_name);

// The lowest image, laid out as above, of a file whose name (what follows the last "/")
// is exactly `file_name`, such as a DLL the program loaded; nullopt when there is none.
std::optional<WineImage> FindWineModule(std::string_view maps, std::string_view file_name);

// Reads the "maps" file at `maps` (relative to the directory descriptor `dir`, or absolute
// with AT_FDCWD) a line at a time, in parts, handing each line (without its line break) to
// `take` until it returns true; the rest of the file is never read. True when `take`
// returned true; false when it never did or the file cannot be read.
bool ReadMapsUntil(int dir, const char* maps, const std::function<bool(std::string_view)>& take);

// The program's image read from the "maps" file at `maps` (relative to the directory
// descriptor `dir`, or absolute with AT_FDCWD) of a process whose "exe" link is a Wine
// loader. nullopt when the file cannot be read or holds no image.
std::optional<WineImage> WineImageOf(int dir, const char* maps);

}  // namespace vellox::os

#endif  // CORVANE_VELLOX_WINE_IMAGE_LINUX_H_
