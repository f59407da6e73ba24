// How a configured name finds the emulator on Linux, where executables rarely end in
// ".exe".
#include "test_names.h"

namespace corvane {

std::vector<NameRow> name_rows() {
  return {
      // A name without ".exe" finds the bare executable and the one with ".exe".
      {"emu-@", "emu-@", "emu-@"},
      {"emu-@.exe", "emu-@", "emu-@.exe"},
      {"emu-@.exe", "emu-@.exe", "emu-@.exe"},
      // With ".exe" it asks for exactly that file, in exactly that case.
      {"emu-@", "emu-@.exe", nullptr},
      {"emu-@.exe", "Emu-@.exe", nullptr},
      {"emu-@.exe", "emu-@.EXE", nullptr},
  };
}

}  // namespace corvane
