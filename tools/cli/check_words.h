// corvane-cli find --save and --compare: candidates for the ROM check words ("crc1",
// "crc2") of an emulator nobody has configured yet. Words of the emulator image's
// writable data that stay still while a game runs are saved with one game loaded, then
// compared with another game loaded: those that differ may tell the games apart. Only
// reads the emulator.
#ifndef CORVANE_TOOLS_CLI_CHECK_WORDS_H_
#define CORVANE_TOOLS_CLI_CHECK_WORDS_H_

#include <filesystem>
#include <ostream>

#include "emulator/emulator.h"

namespace corvane::cli {

// Reads the still words (no pointers) three times over a second and writes them to `file` (which is
// written only because the user named it): one line per word, its offset from the
// module base and its value, in hexadecimal. Returns 0, or 1 after saying why on `err`.
int save_check_words(Emulator& emulator, const std::filesystem::path& file, std::ostream& out,
                     std::ostream& err);

// Reads the still words as save_check_words does and ranks, as candidates for "crc1" and
// "crc2", pairs of the words that were still in both games and differ between them, as
// setup ranks them: prints the likeliest pair ready to paste, then the others, the
// likeliest first (20 of them, or every one when `all`). Returns 0 for candidates, kNoHit
// for none, or 1 after saying why on `err`.
int compare_check_words(Emulator& emulator, const std::filesystem::path& file, bool all,
                        std::ostream& out, std::ostream& err);

}  // namespace corvane::cli

#endif  // CORVANE_TOOLS_CLI_CHECK_WORDS_H_
