// How a configured name finds the emulator on Windows, where every executable ends in
// ".exe" and the file system ignores case but the search does not.
#include "test_names.h"

namespace corvane {

std::vector<NameRow> name_rows() {
  return {
      // The copy "emu-@" runs as "emu-@.exe": found with and without the suffix.
      {"emu-@", "emu-@", "emu-@.exe"},
      {"emu-@", "emu-@.exe", "emu-@.exe"},
      // The file name is compared case-sensitively, suffix included.
      {"emu-@", "Emu-@.exe", nullptr},
      {"emu-@", "emu-@.EXE", nullptr},
      {"emu-@.EXE", "emu-@", nullptr},
      // Names beyond the ANSI code page are compared as they are, not as a narrow path
      // shows them: there full-width letters turn into plain ones and a star into "?".
      {"\uFF4F\uFF44\uFF44-@", "odd-@.exe", nullptr},
      {"\uFF4F\uFF44\uFF44-@", "odd-@", nullptr},
      {"\uFF4F\uFF44\uFF44-@", "\uFF4F\uFF44\uFF44-@", "\uFF4F\uFF44\uFF44-@.exe"},
      {"odd\u2605-@", "odd?-@.exe", nullptr},
  };
}

}  // namespace corvane
