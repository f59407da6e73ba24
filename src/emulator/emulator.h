// The emulator process as Corvane sees it: attachment, ROM identification, name tags.
#ifndef CORVANE_EMULATOR_H_
#define CORVANE_EMULATOR_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Vellox/Vellox.h"
#include "Vellox/name_survey.h"
#include "Vellox/process_hold.h"
#include "config/settings.h"

namespace corvane {

using vellox::Address;
using Bytes = std::vector<std::uint8_t>;

// The players' name tags: player port p (0 to kPlayers - 1, a row of the window) has tag
// entry kFirstPlayerTag + p.
inline constexpr int kPlayers = 4;
inline constexpr int kFirstPlayerTag = 16;
constexpr int player_tag(int port) { return kFirstPlayerTag + port; }

// What a name write did. Every outcome but kWritten and kPartlyWritten leaves the name
// field as it was.
enum class WriteOutcome {
  kWritten,               // all 20 bytes written and read back as written
  kNotRunning,            // no emulator is attached: none runs, or none could be opened
  kNoSupportedRom,        // the last ROM check found no supported ROM; nothing written
  kMemoryBaseUnreadable,  // the memory base is 0 or could not be read in full; nothing written
  kRomChanged,            // the check words no longer name rom_id; nothing written
  kNotWritable,           // the name field is not wholly in memory the emulator itself can
                          // write, or a write failed midway and the old bytes were put back
  kEmulatorEnded,         // the emulator has ended since the check; nothing written
  kPartlyWritten,         // a write failed midway and the old bytes could not all be put
                          // back: some of the 20 bytes changed
  kGameChanged,           // the check words or the memory base changed while the name was
                          // written, or the field did not read back as written; the old
                          // bytes were put back
  kAnotherWriter,         // another Corvane kept its turn at this emulator for a second;
                          // nothing written
  kNotHeld,               // the emulator's threads could not be held still; nothing written
  kNotHeldInTime,         // a thread of the emulator did not stop in time (busy in the
                          // system); every thread let go, nothing written
  kImageReplaced,         // the emulator executed its program again since the last check:
                          // its layout is new; nothing written
  kInterrupted,           // a request to end Corvane came before the write began; every
                          // thread let go, nothing written
};

// The detail of a failure for a tag entry whose address leaves what the emulator can
// reach: the sum's parts, to word it (Failure::detail<TagOutOfReach>()).
struct TagOutOfReach {
  Address memory_base;
  int index;
  std::size_t pointer_size;  // the emulator's, in bytes; 0 when unknown
};

// That failure: kind AddressOutOfRange, arguments (memory base, "tags", index), and the
// TagOutOfReach detail.
Failure tag_out_of_reach(Address memory_base, std::int64_t tags, int index,
                         std::size_t pointer_size);

class Emulator {
 public:
  // Tag table layout in the emulated memory: entries of 60 bytes, each starting with its
  // 20-byte name field.
  static constexpr std::int64_t kTagEntrySize = 60;
  static constexpr std::size_t kNameSize = 20;

  Emulator(Settings process_config, SupportedRoms supported_config);

  Settings process_config;              // "name", "base", "crc1", "crc2", optional "module"
  SupportedRoms supported_config;       // ROM id -> "name", "tags"
  std::optional<vellox::Process> proc;  // the adopted emulator process
  std::optional<Address> exe;           // its module base
  // Where "base", "crc1" and "crc2" count from: the load address of the library that the
  // option "module" names, or `exe` without that option. Empty while that library is not
  // loaded; looked for again at each ROM check until it is.
  std::optional<Address> module_base;
  // The loaded libraries that the option "module" names, as the last look found them.
  // module_base is set only when it names exactly one: of two files of that name, which
  // one the emulator uses is not known.
  std::vector<vellox::os::ModuleFile> modules_named;
  // Bytes of the emulator's pointers, 4 or 8, from the ELF or PE header of the image at
  // module_base, read once when that is found. Empty when that header cannot be read or
  // is neither: the memory base is then unknown and nothing is written.
  std::optional<std::size_t> pointer_size;
  std::string rom_id;  // supported ROM of the last check, or empty
  std::string crc1;
  std::string crc2;
  // After a call of process_is_running() that attached nothing: the ids its search could
  // not rule out (Vellox::unchecked), which is all that vellox::find_refused needs
  // to explain the failure. Empty once a process is adopted and when no search ran.
  std::vector<vellox::ProcessId> unchecked_ids;
  // After a write_name that did not get its turn (kAnotherWriter): the process that kept
  // it, when the system tells. Set by every write that asks for its turn.
  std::optional<vellox::ProcessId> other_writer;

  // True when the emulator runs: the adopted process has not exited, asked through the
  // handle held for it (never by id, which a later program may have taken), or a search
  // by the option "name" finds one that can be opened and has modules, which is then
  // adopted with its module base, the base the offsets count from and its pointer size. An adopted
  // process that has exited, or that executed a program again (same id, new layout), is dropped
  // (proc and exe emptied) and the search runs in the same call.
  // A search or attach that the system refuses (VelloxError) adopts nothing and gives
  // false; only what no answer about the emulator can come from, such as std::bad_alloc,
  // is thrown. rom_id is left as it is.
  bool process_is_running();

  // process_is_running() with its search going by `survey`, made just before for the
  // option "name", rather than naming every process again (Vellox::get_process_by_name):
  // for a caller that surveys the processes anyway.
  bool process_is_running(const vellox::NameSurvey& survey);

  // Reads the two check words, forms the ROM id and looks it up. Sets crc1, crc2 and,
  // when supported, rom_id (cleared otherwise). An id with an unreadable word is never
  // looked up: it identifies no ROM. False without touching anything when the
  // emulator is not running. Throws Failure for a missing or malformed "crc1"/"crc2", or an
  // address that cannot be formed.
  bool rom_is_valid();

  // rom_is_valid() without asking again whether the emulator runs, for a poll that has
  // just had process_is_running() say so: the same fields set, the same result. Throws
  // Failure "NotAttached" when no process is adopted, and as rom_is_valid() does.
  bool identify_rom();

  // What read_rom_crc gives for a word that cannot be read in full: no ROM id holds it.
  static constexpr std::string_view kUnreadableWord = "????????";

  // The 32-bit word at module_base + `offset` as 8 upper-case hex digits, or
  // kUnreadableWord when any of its 4 bytes cannot be read or the module is not loaded.
  std::string read_rom_crc(std::int64_t offset);

  // The bytes of the memory base at module_base + "base": pointer_size of them, or fewer
  // when reads failed; none when the pointer size is unknown or the module not loaded.
  // Throws Failure for a missing or malformed "base".
  Bytes get_emu_base();

  // Up to `size` bytes at memory base + `offset`; none when the memory base is 0 or
  // cannot be read in full.
  Bytes read_emu_bytes(std::int64_t offset, std::size_t size = 1);

  // The 20 stored bytes of a name: non-printable or non-ASCII characters become "?",
  // cut to 20, zero-filled, each group of four reversed.
  static Bytes encode_name(std::string_view data);
  // The text of 20 stored bytes (groups reversed back; zero bytes kept as characters).
  static std::string decode_name(const Bytes& data);
  // The little-endian number held by `bytes` (up to 8); fewer bytes give a smaller number.
  static std::uint64_t little_endian(const Bytes& bytes);
  // `data` zero-padded to a multiple of `size`, each group of `size` reversed in place.
  static Bytes swap_bytes(Bytes data, std::size_t size = 4);

  // Address of tag entry `index`: memory base + "tags" of the identified ROM + 60 * index.
  // Throws Failure for a missing or malformed "base"/"tags", and tag_out_of_reach's for an
  // address beyond what the emulator can reach (4 GiB for a 32-bit one).
  Address get_tag_base(int index = 0);

  // Writes the encoded name into the name field of tag entry `index`: the 20 bytes at
  // get_tag_base(index), in one call that refuses a page the emulator cannot write, then
  // reads them back. Writers take turns: it first waits up to kTurnPatienceMs for this
  // emulator to be free of any other Corvane (kAnotherWriter). Then every thread of the
  // emulator is held still (kNotHeld when that is refused, kNotHeldInTime when a thread
  // does not stop within ProcessHold's patience, kInterrupted when a request to end Corvane
  // comes first) from the checks to the read-back, so that what was checked still holds
  // when the bytes land. Writes nothing, and says why, unless all of these hold: an
  // emulator is attached; the last ROM check identified a supported ROM (rom_id); the
  // adopted process still runs the image it was attached on (kImageReplaced); the check words, read
  // again now, still name that ROM; the memory base reads in full and is not 0; all 20 bytes lie in
  // memory the emulator itself can write. The name lands whole or not at all: when the write fails,
  // or the check words or memory base read after it differ, or the field reads back
  // otherwise, the bytes that still hold this write's values get their old ones back
  // (kNotWritable, kGameChanged); kPartlyWritten means that this failed. The signals that
  // end a program wait until the emulator goes on. Changes no field of the Emulator but
  // other_writer.
  // Throws Failure for a missing or malformed "crc1", "crc2", "base" or "tags", or an
  // address out of range; then nothing has been written.
  WriteOutcome write_name(int index, std::string_view data);

  // How long write_name waits for another Corvane to finish writing to the emulator.
  static constexpr std::uint32_t kTurnPatienceMs = 1000;

  // Test seam: called while the emulator is held, with the count of the name's bytes
  // written so far: 0 after the checks, right before the write; 20 after the write,
  // before it is checked; and for each byte put back, that byte's position + 1.
  std::function<void(std::size_t)> after_each_byte;

  // The 20 characters in tag entry `index`, zero bytes included, groups put back in
  // order. Empty when no ROM is identified, when the memory base is 0 or cannot be read
  // in full, or when the entry cannot be read in full. Throws as write_name does.
  std::string read_name(int index);

 private:
  // process_is_running(), its search going by `survey` when there is one.
  bool running_or_found(const vellox::NameSurvey* survey);
  // module_base + `offset`; nullopt while the module is not loaded. Failure "NotAttached"
  // when no process is adopted.
  std::optional<Address> module_address(std::int64_t offset) const;
  // Sets crc1 and crc2 to read_rom_crc of the two offsets, reading both words at once
  // where it can.
  void read_check_words(std::int64_t crc1_offset, std::int64_t crc2_offset);
  // Looks for module_base and reads pointer_size.
  void find_module_base();
  // The highest address the emulator can reach: 4 GiB - 1 for a 32-bit one, 2^63 - 1 for
  // any other, as far as this platform reaches.
  Address reach() const;
  // The ROM id the check words name now; sets nothing.
  std::string read_rom_id();
  // The memory base, or nullopt when it is 0 or could not be read in full.
  std::optional<Address> memory_base();
  Address tag_address(Address memory_base, int index) const;
  // The checks, the write and the read-back of write_name, with the emulator held; its
  // threads may not write memory whose protection key `key_rights` denies
  // (vellox::ProcessHold::key_rights).
  WriteOutcome write_held(int index, const Bytes& field, std::uint32_t key_rights);
  // The 20 bytes of the name field at `address` in one read while the emulator is held:
  // each call lengthens the pause. Empty unless all 20 could be read.
  Bytes read_field(Address address) const;
  // Puts `before` back from `address` on, byte by byte, where a byte still holds the
  // value of `written`; true when no byte is left holding a value of `written` that
  // differs from `before`.
  bool put_back(Address address, const Bytes& before, const Bytes& written);
  // What a hold that was not taken means for the write.
  static WriteOutcome hold_refusal(vellox::ProcessHold::Result result);
  // `outcome`, or kEmulatorEnded when the adopted process has ended meanwhile.
  WriteOutcome unless_ended(WriteOutcome outcome) const;
};

}  // namespace corvane

#endif  // CORVANE_EMULATOR_H_
