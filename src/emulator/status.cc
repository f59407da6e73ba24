#include "emulator/status.h"

#include <charconv>
#include <exception>
#include <iterator>
#include <string>
#include <string_view>

#include "base/quoted_name.h"
#include "config/settings.h"
#include "emulator/emulator.h"

namespace corvane {
namespace {

// `head` followed by `name` as quoted_name() shows it, built in one piece: the poll runs
// once a second with its caches cold, where each extra allocation and copy shows.
std::string quoted_after(std::string_view head, std::string_view name, std::size_t room = 0) {
  std::string result;
  result.reserve(head.size() + name.size() + 2 + room);
  result.append(head);
  append_quoted_name(result, name);
  return result;
}

// The rows of a poll, its search going by `survey` when there is one.
StatusRows rows_after(Emulator& emu, const vellox::NameSurvey* survey) {
  StatusRows rows;
  try {
    if (!(survey != nullptr ? emu.process_is_running(*survey) : emu.process_is_running())) {
      rows.emulator = "Not Found.";
      rows.game_rom = "Not Found.";
      return rows;
    }
    char pid[16];
    char* const pid_end = std::to_chars(std::begin(pid), std::end(pid), emu.proc->pid).ptr;
    rows.emulator = quoted_after("Found. ", emu.proc->name, sizeof(pid) + 3);
    rows.emulator.append(" (").append(pid, static_cast<std::size_t>(pid_end - pid)).append(1, ')');
    // Liveness was asked just above; asking again before the check words adds a call
    // to every poll and tells nothing new.
    if (emu.identify_rom()) {
      const Settings& rom = emu.supported_config.at(emu.rom_id);
      const auto name = rom.find("name");
      rows.game_rom = quoted_after("Supported. ", name != rom.end() ? name->second : emu.rom_id);
    } else {
      rows.game_rom = quoted_after("Not supported. ", emu.crc1 + "-" + emu.crc2);
    }
  } catch (...) {
    rows.failure = current_failure();
  }
  return rows;
}

}  // namespace

StatusRows read_status(Emulator& emu) { return rows_after(emu, nullptr); }

StatusRows read_status(Emulator& emu, const vellox::NameSurvey& survey) {
  return rows_after(emu, &survey);
}

}  // namespace corvane
