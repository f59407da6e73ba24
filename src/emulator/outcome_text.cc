#include "emulator/outcome_text.h"

#include <cstdio>
#include <string>
#include <vector>

#include "base/quoted_name.h"
#include "base/utf8.h"
#include "config/messages.h"

namespace corvane {
namespace {

constexpr const char* kNotWritten = "not written: ";

std::string hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

// "the tag entry's address (memory base 0xFF000000 + tags + 60 × 16) lies outside what a
// 32-bit program can reach."
std::string describe_out_of_reach(const TagOutOfReach& out_of_reach) {
  const std::string reach =
      out_of_reach.pointer_size == 0
          ? "this system"
          : "a " + std::to_string(out_of_reach.pointer_size * 8) + "-bit program";
  return "the tag entry's address (memory base " + hex(out_of_reach.memory_base) + " + tags + " +
         std::to_string(Emulator::kTagEntrySize) + " \u00d7 " + std::to_string(out_of_reach.index) +
         ") lies outside what " + reach + " can reach.";
}

// Why the game holds another form of `typed` than what was typed; empty when it holds
// `typed` itself. Only the characters that are kept count: one past the cut changes
// nothing of what is stored.
std::string why_stored_differs(std::string_view typed) {
  std::size_t count = 0;
  bool cut = false;
  bool beyond_ascii = false;
  bool control = false;
  for (std::size_t i = 0; i < typed.size(); i += utf8_char_length(typed, i)) {
    if (++count > Emulator::kNameSize) {
      cut = true;
      break;
    }
    const auto c = static_cast<unsigned char>(typed[i]);
    if (c >= 0x80) {
      beyond_ascii = true;
    } else if (c < 0x20 || c == 0x7F) {
      control = true;
    }
  }
  std::string why;
  const auto add = [&why](const char* reason) {
    why += (why.empty() ? "" : ", ") + std::string(reason);
  };
  if (cut) add("20 characters at most");
  if (beyond_ascii) add("ASCII only");
  if (control) add("no control characters");
  return why;
}

std::string describe_written(std::string_view typed) {
  // An empty tag can be meant: written, but said as what the game now shows.
  if (typed.find_first_not_of(' ') == std::string_view::npos) return "tag cleared.";
  const std::string why = why_stored_differs(typed);
  if (why.empty()) return "name written.";
  std::string stored = Emulator::decode_name(Emulator::encode_name(typed));
  // The zero bytes that fill the field are no part of the name.
  stored.erase(stored.find_last_not_of('\0') + 1);
  return "name written as \"" + stored + "\" (" + why + ").";
}

}  // namespace

std::string describe_outcome(WriteOutcome outcome, std::string_view typed) {
  switch (outcome) {
    case WriteOutcome::kWritten:
      return describe_written(typed);
    case WriteOutcome::kNotRunning:
      return std::string(kNotWritten) + "the emulator is not running.";
    case WriteOutcome::kNoSupportedRom:
      return std::string(kNotWritten) + "no supported ROM.";
    case WriteOutcome::kMemoryBaseUnreadable:
      return std::string(kNotWritten) + "the emulator's memory could not be read.";
    case WriteOutcome::kRomChanged:
      return std::string(kNotWritten) + "the game changed since the last check. Try again.";
    case WriteOutcome::kNotWritable:
      return std::string(kNotWritten) + "the name field is not in memory the emulator can write.";
    case WriteOutcome::kEmulatorEnded:
      return std::string(kNotWritten) + "the emulator has ended.";
    case WriteOutcome::kPartlyWritten:
      // The one outcome that changed the game: it must not read like a clean refusal.
      return std::string(kNotWritten) +
             "a write failed midway and the old name could not all be put back; the name "
             "field is partly changed.";
    case WriteOutcome::kGameChanged:
      return std::string(kNotWritten) + "the game changed during the write. Try again.";
    case WriteOutcome::kAnotherWriter:
      return std::string(kNotWritten) + "another Corvane is writing to this emulator.";
    case WriteOutcome::kNotHeld:
      // The one thing the operator can change: what the system allows Corvane to do.
      return std::string(kNotWritten) +
             "the emulator could not be paused for the write; the system refused it.";
    case WriteOutcome::kNotHeldInTime:
      return std::string(kNotWritten) +
             "the emulator could not be paused in time; a thread of it was busy in the "
             "system. Try again.";
    case WriteOutcome::kImageReplaced:
      return std::string(kNotWritten) +
             "the emulator started its program again since the last check. Try again.";
    case WriteOutcome::kInterrupted:
      return std::string(kNotWritten) + "Corvane was asked to end before the write began.";
  }
  return std::string(kNotWritten) + "unknown outcome.";
}

namespace {

// "\"corvane-cli\" (process 812)", or "process 812" when its program cannot be learnt.
std::string describe_process(vellox::ProcessId pid) {
  const std::string program = vellox::program_name(pid);
  const std::string process = "process " + std::to_string(pid);
  return program.empty() ? process : quoted_name(program) + " (" + process + ")";
}

}  // namespace

std::string describe_tracer(const Emulator& emulator) {
  if (!emulator.proc) return {};
  const std::optional<vellox::ProcessId> tracer = vellox::os::TracerOf(emulator.proc->handle);
  if (!tracer) return {};
  return "the emulator is being traced by " + describe_process(*tracer);
}

std::string describe_write(const Emulator& emulator, WriteOutcome outcome, std::string_view typed) {
  if (outcome == WriteOutcome::kNotRunning) return describe_not_running(emulator);
  if (outcome == WriteOutcome::kAnotherWriter && emulator.other_writer) {
    return std::string(kNotWritten) + "another Corvane is writing to this emulator: " +
           describe_process(*emulator.other_writer) + ".";
  }
  if (outcome == WriteOutcome::kNotHeld) {
    // A traced thread cannot be held by another tracer: the debugger is the cause, not
    // what the system allows Corvane.
    const std::string tracer = describe_tracer(emulator);
    if (!tracer.empty()) return kNotWritten + tracer + "; a debugger must let go first.";
  }
  return describe_outcome(outcome, typed);
}

std::string describe_failure(const Failure& failure) {
  if (const auto* out_of_reach = failure.detail<TagOutOfReach>()) {
    return describe_out_of_reach(*out_of_reach);
  }
  return failure_reason(failure);
}

std::string describe_write_failure(const Failure& failure) {
  return kNotWritten + describe_failure(failure);
}

std::string describe_wider(const vellox::RefusedProcess& process) {
  return quoted_name(process.name) + " (" + std::to_string(process.pid) +
         ") is a 64-bit program; the 32-bit Corvane cannot read it: use the 64-bit Corvane "
         "(Corvane-" CORVANE_VERSION "-win64.zip).";
}

std::string unlisted_rom_step(const Emulator& emulator) {
  // A word read only in part names no ROM that a section could list.
  if (!emulator.proc || !emulator.rom_id.empty() || emulator.crc1.empty() ||
      emulator.crc2.empty() || (emulator.crc1 + emulator.crc2).find('?') != std::string::npos) {
    return {};
  }
  return "Add a section [" + emulator.crc1 + "-" + emulator.crc2 +
         "] with its tags to corvane.ini (corvane-cli find finds them).";
}

std::string describe_press(const Emulator& emulator, WriteOutcome outcome, std::string_view typed) {
  std::string said = describe_write(emulator, outcome, typed);
  if (outcome == WriteOutcome::kNoSupportedRom) {
    const std::string step = unlisted_rom_step(emulator);
    if (!step.empty()) said += " " + step;
  }
  return said;
}

std::string describe_not_running(const Emulator& emulator) {
  const auto name = emulator.process_config.find("name");
  if (!emulator.proc && name != emulator.process_config.end()) {
    const std::vector<vellox::RefusedProcess> refused =
        vellox::find_refused(name->second, emulator.unchecked_ids);
    if (!refused.empty()) {
      const vellox::RefusedProcess& first = refused.front();
      if (first.wider) return kNotWritten + describe_wider(first);
      const std::string process = quoted_name(first.name) + " (" + std::to_string(first.pid) + ")";
      if (first.forbids_readers) return kNotWritten + process + ": " + kForbidsReaders + ".";
      const std::string self = vellox::os::ProcessOwner(vellox::os::CurrentProcessId());
      if (!first.owner.empty() && !self.empty() && first.owner != self) {
        return kNotWritten + process + " is another user's process (" + first.owner + ").";
      }
      return std::string(kNotWritten) + "Corvane is not allowed to read " + process + " (" +
             first.reason + ").";
    }
  }
  return describe_outcome(WriteOutcome::kNotRunning, {});
}

}  // namespace corvane
