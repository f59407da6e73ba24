#include "emulator/emulator.h"

#include <algorithm>
#include <array>
#include <limits>
#include <span>
#include <utility>

#include "base/utf8.h"

namespace corvane {
namespace {

// `base` + `offset`, or nullopt when the sum leaves 0 .. `limit`.
std::optional<Address> checked_sum(Address base, std::int64_t offset, Address limit) {
  // Unsigned negation gives the magnitude of any offset, INT64_MIN included.
  const auto raw = static_cast<Address>(offset);
  const Address magnitude = offset >= 0 ? raw : Address{0} - raw;
  const bool fits = offset >= 0 ? base <= limit && magnitude <= limit - base : magnitude <= base;
  if (!fits) return std::nullopt;
  return offset >= 0 ? base + magnitude : base - magnitude;
}

// `base` + `offset`, or a Failure when the sum leaves 0 .. `limit`.
Address offset_address(Address base, std::int64_t offset, Address limit) {
  const std::optional<Address> sum = checked_sum(base, offset, limit);
  if (!sum) {
    throw Failure(FailureKind::kAddressOutOfRange, {static_cast<std::int64_t>(base), offset});
  }
  return *sum;
}

// The byte at `address` of `process`; nullopt when it cannot be read.
std::optional<std::uint8_t> byte_at(const vellox::Process& process, Address address) {
  std::uint8_t byte = 0;
  if (vellox::os::ReadUpTo(process.handle, address, std::span(&byte, 1)) != 1) return std::nullopt;
  return byte;
}

}  // namespace

Failure tag_out_of_reach(Address memory_base, std::int64_t tags, int index,
                         std::size_t pointer_size) {
  return Failure::with_detail(
      FailureKind::kAddressOutOfRange,
      {static_cast<std::int64_t>(memory_base), tags, std::int64_t{index}},
      TagOutOfReach{.memory_base = memory_base, .index = index, .pointer_size = pointer_size});
}

Emulator::Emulator(Settings process_config_in, SupportedRoms supported_config_in)
    : process_config(std::move(process_config_in)),
      supported_config(std::move(supported_config_in)) {}

bool Emulator::process_is_running() { return running_or_found(nullptr); }

bool Emulator::process_is_running(const vellox::NameSurvey& survey) {
  return running_or_found(&survey);
}

bool Emulator::running_or_found(const vellox::NameSurvey* survey) {
  if (proc) {
    // A process that executed a program again keeps its id but not its layout: it is
    // attached afresh, as a new one would be.
    if (vellox::os::RunsOpenedImage(proc->handle)) return true;
    // Its id may already name another program; only a new search may attach again.
    proc.reset();
    exe.reset();
    module_base.reset();
    pointer_size.reset();
  }
  // Settings always name the process; an Emulator built without the option finds none.
  const auto name = process_config.find("name");
  if (name == process_config.end()) {
    unchecked_ids.clear();
    return false;
  }
  vellox::Vellox search;
  try {
    vellox::Process found = std::move(survey != nullptr ? search.get_process_by_name(*survey)
                                                        : search.get_process_by_name(name->second));
    found.open();
    const std::vector<Address> modules = found.get_modules();
    if (!modules.empty()) {
      // Adopt only a process that is fully usable; a half-attached record would make the
      // next poll believe the emulator runs and read through a refused handle.
      proc = std::move(found);
      exe = modules.front();
      unchecked_ids.clear();
      find_module_base();
      return true;
    }
  } catch (const vellox::VelloxError&) {
    // Not found, refused, or gone while it was opened: not running, as far as a poll
    // can tell; the ids it could not rule out say why. Anything else (no memory left, a
    // fault of our own) is no answer about the emulator and goes on to the poll's report.
  }
  unchecked_ids = std::move(search.unchecked);
  return false;
}

bool Emulator::rom_is_valid() { return process_is_running() && identify_rom(); }

void Emulator::find_module_base() {
  const auto module = process_config.find("module");
  modules_named.clear();
  if (module != process_config.end()) modules_named = proc->find_modules(module->second);
  // Of two libraries of that name, the one not in use may be the lower: taking either
  // could write the name where the game never reads it.
  module_base = module == process_config.end() ? exe
                : modules_named.size() == 1    ? std::optional(modules_named.front().base)
                                               : std::nullopt;
  // Once per module found, not per poll: the width of a loaded image does not change.
  pointer_size = module_base ? proc->pointer_size(*module_base) : std::nullopt;
}

Address Emulator::reach() const {
  // A 64-bit program's addresses lie far below 2^63 on every system; capping them there
  // gives one answer for the same offset in every build.
  constexpr Address k32BitReach = 0xFFFFFFFF;
  constexpr Address k64BitReach = std::numeric_limits<std::int64_t>::max();
  return std::min(vellox::os::kMaxAddress, pointer_size == 4 ? k32BitReach : k64BitReach);
}

bool Emulator::identify_rom() {
  const std::int64_t crc1_offset = option_number(process_config, "crc1");
  const std::int64_t crc2_offset = option_number(process_config, "crc2");
  // A library the emulator loads after it starts is looked for at each check until found.
  if (proc && exe && !module_base) find_module_base();
  read_check_words(crc1_offset, crc2_offset);
  std::string id = crc1 + "-" + crc2;
  const bool readable = crc1 != kUnreadableWord && crc2 != kUnreadableWord;
  if (readable && supported_config.count(id) != 0) {
    rom_id = std::move(id);
    return true;
  }
  rom_id.clear();
  return false;
}

std::optional<Address> Emulator::module_address(std::int64_t offset) const {
  if (!proc || !exe) throw Failure(FailureKind::kNotAttached, {});
  if (!module_base) return std::nullopt;
  return proc->get_pointer(offset_address(*module_base, offset, reach()));
}

namespace {

// A check word as 8 upper-case hex digits; by hand rather than with printf, whose large
// code is out of the caches by the next poll a second later.
std::string word_text(std::span<const std::uint8_t, 4> word) {
  std::uint32_t value =
      static_cast<std::uint32_t>(word[0]) | static_cast<std::uint32_t>(word[1]) << 8 |
      static_cast<std::uint32_t>(word[2]) << 16 | static_cast<std::uint32_t>(word[3]) << 24;
  std::string text(8, '0');
  for (auto digit = text.rbegin(); digit != text.rend(); ++digit, value >>= 4) {
    *digit = "0123456789ABCDEF"[value & 0xF];
  }
  return text;
}

}  // namespace

std::string Emulator::read_rom_crc(std::int64_t offset) {
  const std::optional<Address> address = module_address(offset);
  if (!address) return std::string(kUnreadableWord);
  const Bytes word = proc->readByte(*address, 4);
  // Missing bytes would give another number, which might even name a listed ROM.
  if (word.size() != 4) return std::string(kUnreadableWord);
  return word_text(std::span<const std::uint8_t, 4>(word.data(), 4));
}

void Emulator::read_check_words(std::int64_t crc1_offset, std::int64_t crc2_offset) {
  const std::optional<Address> crc1_at = module_address(crc1_offset);
  const std::optional<Address> crc2_at = module_address(crc2_offset);
  std::array<std::uint8_t, 4> word1{};
  std::array<std::uint8_t, 4> word2{};
  // Both words in one call where they read, from the image the poll just found running;
  // otherwise one at a time, which tells which of them fails.
  const std::array<vellox::os::MemoryPart, 2> parts{
      {{crc1_at.value_or(0), word1}, {crc2_at.value_or(0), word2}}};
  if (crc1_at && crc2_at && vellox::os::ReadFromOpenedImage(proc->handle, parts)) {
    crc1 = word_text(word1);
    crc2 = word_text(word2);
    return;
  }
  crc1 = read_rom_crc(crc1_offset);
  crc2 = read_rom_crc(crc2_offset);
}

Bytes Emulator::get_emu_base() {
  const std::optional<Address> address = module_address(option_number(process_config, "base"));
  // A pointer of unknown width would be read as a wrong number.
  if (!address || !pointer_size) return {};
  return proc->readByte(*address, *pointer_size);
}

std::string Emulator::read_rom_id() {
  return read_rom_crc(option_number(process_config, "crc1")) + "-" +
         read_rom_crc(option_number(process_config, "crc2"));
}

std::optional<Address> Emulator::memory_base() {
  if (!proc || !exe) return std::nullopt;  // the emulator has gone: nothing to write into
  const Bytes base = get_emu_base();
  // A partly read base is a wrong number, and 0 means the emulated memory is not set up:
  // a tag address from either would hit unrelated memory.
  if (!pointer_size || base.size() != *pointer_size || little_endian(base) == 0) {
    return std::nullopt;
  }
  return little_endian(base);
}

Bytes Emulator::read_emu_bytes(std::int64_t offset, std::size_t size) {
  const std::optional<Address> base = memory_base();
  if (!base) return {};
  return proc->readByte(offset_address(*base, offset, reach()), size);
}

std::uint64_t Emulator::little_endian(const Bytes& bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = std::min<std::size_t>(bytes.size(), 8); i-- > 0;) {
    value = (value << 8) | bytes[i];
  }
  return value;
}

Bytes Emulator::swap_bytes(Bytes data, std::size_t size) {
  if (size == 0) return data;
  data.resize((data.size() + size - 1) / size * size, 0);
  for (auto group = data.begin(); group != data.end(); group += static_cast<std::ptrdiff_t>(size)) {
    std::reverse(group, group + static_cast<std::ptrdiff_t>(size));
  }
  return data;
}

Bytes Emulator::encode_name(std::string_view data) {
  Bytes field;
  for (std::size_t i = 0; i < data.size() && field.size() < kNameSize;) {
    const std::size_t length = utf8_char_length(data, i);
    const auto c = static_cast<unsigned char>(data[i]);
    field.push_back(length == 1 && c >= 0x20 && c <= 0x7E ? c : '?');
    i += length;
  }
  field.resize(kNameSize, 0);
  return swap_bytes(std::move(field), 4);
}

std::string Emulator::decode_name(const Bytes& data) {
  const Bytes plain = swap_bytes(data, 4);
  return std::string(plain.begin(), plain.end());
}

Address Emulator::get_tag_base(int index) {
  const Address base = little_endian(get_emu_base());
  return tag_address(base, index);
}

Address Emulator::tag_address(Address memory_base, int index) const {
  const auto rom = supported_config.find(rom_id);
  if (rom == supported_config.end()) throw Failure(FailureKind::kUnknownRom, {rom_id});
  const std::int64_t tags = option_number(rom->second, "tags");
  const std::optional<Address> table = checked_sum(memory_base, tags, reach());
  const std::optional<Address> entry =
      table ? checked_sum(*table, kTagEntrySize * index, reach()) : std::nullopt;
  if (!entry) throw tag_out_of_reach(memory_base, tags, index, pointer_size.value_or(0));
  return *entry;
}

WriteOutcome Emulator::unless_ended(WriteOutcome outcome) const {
  return proc && proc->is_running() ? outcome : WriteOutcome::kEmulatorEnded;
}

WriteOutcome Emulator::write_name(int index, std::string_view data) {
  if (!proc) return WriteOutcome::kNotRunning;
  if (rom_id.empty()) return WriteOutcome::kNoSupportedRom;
  if (!exe || !proc->is_running()) return WriteOutcome::kEmulatorEnded;
  // Two writers at once would each put back what the other wrote.
  const vellox::os::WriterTurn turn(proc->handle, kTurnPatienceMs);
  other_writer = turn.holder();
  if (!turn) return unless_ended(WriteOutcome::kAnotherWriter);
  const Bytes field = encode_name(data);
  // Held in this process from before the emulator is held until after it goes on: an
  // ending Corvane must not leave it half-written, nor (on Windows) suspended. One that
  // comes before the write begins ends the hold and the command at once, nothing written.
  const vellox::os::InterruptsHeld interrupts;
  const vellox::ProcessHold hold(proc->handle);
  if (!hold.held()) return unless_ended(hold_refusal(hold.result()));
  if (vellox::os::InterruptsHeld::came()) return WriteOutcome::kInterrupted;
  return unless_ended(write_held(index, field, hold.key_rights()));
}

WriteOutcome Emulator::hold_refusal(vellox::ProcessHold::Result result) {
  switch (result) {
    case vellox::ProcessHold::Result::kTooSlow:
      return WriteOutcome::kNotHeldInTime;
    case vellox::ProcessHold::Result::kInterrupted:
      return WriteOutcome::kInterrupted;
    case vellox::ProcessHold::Result::kHeld:
    case vellox::ProcessHold::Result::kRefused:
      break;
  }
  return WriteOutcome::kNotHeld;
}

WriteOutcome Emulator::write_held(int index, const Bytes& field, std::uint32_t key_rights) {
  // While held, a running process keeps its id, which the write goes by on Linux.
  if (!proc->is_running()) return WriteOutcome::kEmulatorEnded;
  // Every address below was learnt from the image the handle's reads reach; the write
  // goes to the image the process runs now. Held, it cannot start another.
  if (vellox::os::ImageReplaced(proc->handle)) return WriteOutcome::kImageReplaced;
  // The emulator may have loaded another game since the last poll; the "tags" offset of
  // the old one would point into the new game's memory.
  if (read_rom_id() != rom_id) return WriteOutcome::kRomChanged;
  const std::optional<Address> base = memory_base();
  if (!base) return WriteOutcome::kMemoryBaseUnreadable;
  const Address address = tag_address(*base, index);
  // Writing through the platform may ignore the page's protection (Windows lifts a
  // read-only one, and Wine may write through it) and a protection key that keeps the
  // emulator's own threads out: only memory the emulator could write itself is written.
  if (!proc->is_writable(address, kNameSize) ||
      !vellox::os::KeysLetWrite(proc->handle, address, kNameSize, key_rights)) {
    return WriteOutcome::kNotWritable;
  }
  const Bytes before = read_field(address);
  if (before.empty()) return WriteOutcome::kNotWritable;
  if (after_each_byte) after_each_byte(0);
  const bool wrote = vellox::os::WriteUpTo(proc->handle, address, field) == field.size();
  if (after_each_byte) after_each_byte(kNameSize);
  // Nothing in the emulator runs, so this only catches what else reached its memory.
  const bool same_game = read_rom_id() == rom_id && memory_base() == base;
  // A write may stop short; reading back is the only way to know it all landed.
  if (wrote && same_game && read_field(address) == field) {
    return WriteOutcome::kWritten;
  }
  if (!put_back(address, before, field)) return WriteOutcome::kPartlyWritten;
  return wrote ? WriteOutcome::kGameChanged : WriteOutcome::kNotWritable;
}

Bytes Emulator::read_field(Address address) const {
  Bytes field(kNameSize);
  if (vellox::os::ReadUpTo(proc->handle, address, field) != field.size()) return {};
  return field;
}

bool Emulator::put_back(Address address, const Bytes& before, const Bytes& written) {
  bool whole = true;
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (before[i] == written[i]) continue;
    // A byte that is gone from the address space, or holds what another wrote, is no
    // part of this name.
    const std::optional<std::uint8_t> now = byte_at(*proc, address + i);
    if (!now || *now != written[i]) continue;
    const bool restored =
        vellox::os::WriteUpTo(proc->handle, address + i, std::span(before).subspan(i, 1)) == 1;
    if (after_each_byte) after_each_byte(i + 1);
    // A byte that refused the old value, or reads back as the name's, is left over.
    const std::optional<std::uint8_t> after = byte_at(*proc, address + i);
    if (!restored || (after && *after == written[i])) whole = false;
  }
  return whole;
}

std::string Emulator::read_name(int index) {
  if (rom_id.empty()) return {};
  const std::optional<Address> base = memory_base();
  if (!base) return {};
  const Bytes field = proc->readByte(tag_address(*base, index), kNameSize);
  // A short read has lost bytes at unknown places; its groups would decode wrongly.
  if (field.size() != kNameSize) return {};
  return decode_name(field);
}

}  // namespace corvane
