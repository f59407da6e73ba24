// corvane-cli's exit statuses and what each means. The meanings are held here once: --help
// is made from them, and a test holds the manual to the same list.
#ifndef CORVANE_TOOLS_CLI_EXIT_STATUSES_H_
#define CORVANE_TOOLS_CLI_EXIT_STATUSES_H_

namespace corvane::cli {

// Besides 0 (done) and 1 (configuration or checking error); two names share a number
// where the commands that give them differ.
inline constexpr int kNoSupportedRom = 2;  // write, read
inline constexpr int kConfigProblems = 2;  // config
inline constexpr int kMemoryUnreadable = 3;
inline constexpr int kRomChanged = 4;
inline constexpr int kPartlyWritten = 5;
inline constexpr int kNotWritable = 6;
inline constexpr int kEmulatorEnded = 7;
inline constexpr int kGameChanged = 8;
inline constexpr int kAnotherWriter = 9;
inline constexpr int kNotHeld = 10;
inline constexpr int kIncomplete = 11;  // status
inline constexpr int kUsageError = 64;

// find's own, besides 0 (one hit) and 1 (as for status); setup gives them too.
inline constexpr int kNoHit = 2;
inline constexpr int kSeveralHits = 3;
// setup's own.
inline constexpr int kInputEnded = 4;
inline constexpr int kOutputExists = 73;  // EX_CANTCREAT

struct ExitStatus {
  int code;
  const char* meaning;  // as --help says it, after the number
};

// Every status the commands give, in increasing order.
inline constexpr ExitStatus kExitStatuses[] = {
    {0, "done (config: FILE is usable)"},
    {1, "configuration or checking error, or output lost (not for write)"},
    {kConfigProblems,
     "config: FILE has the problems listed, write and read: no supported ROM (nothing written "
     "or read)"},
    {kMemoryUnreadable,
     "memory base 0 or unreadable (write: nothing written), or a tag entry not readable in "
     "full (read)"},
    {kRomChanged, "another ROM loaded since the check (nothing written)"},
    {kPartlyWritten,
     "partly written (a write failed midway and the old bytes could not all be put back)"},
    {kNotWritable, "the name field is not in memory the emulator can write (nothing written)"},
    {kEmulatorEnded,
     "the emulator ended, or started its program again, since the check (nothing written)"},
    {kGameChanged, "the game changed during the write (the old bytes put back)"},
    {kAnotherWriter, "another Corvane is writing to the emulator (nothing written)"},
    {kNotHeld, "the emulator could not be paused for the write, or not in time (nothing written)"},
    {kIncomplete, "status: the configuration is not complete (no crc1 or crc2 in [process])"},
    {kUsageError, "bad command line"},
};

// What the numbers mean for find, whose searches count places rather than write.
inline constexpr ExitStatus kFindExitStatuses[] = {
    {0, "one place (--find-base: one candidate)"},
    {kNoHit, "none"},
    {kSeveralHits, "several"},
    {1, "no emulator or memory base, as for status"},
};

// What the numbers mean for setup.
inline constexpr ExitStatus kSetupExitStatuses[] = {
    {0, "the file is complete and checked"},
    {kNoHit, "the names, a memory pointer that stays or check words are nowhere"},
    {kSeveralHits, "several tables remain, each with memory pointers that stay"},
    {kInputEnded, "input ended before the last step (nothing written)"},
    {kOutputExists, "the --output file exists (nothing written)"},
    {1, "no emulator, as for status"},
};

}  // namespace corvane::cli

#endif  // CORVANE_TOOLS_CLI_EXIT_STATUSES_H_
