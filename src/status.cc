#include "status.h"

#include <exception>
#include <string>

#include "config/settings.h"
#include "emulator.h"

namespace corvane {
namespace {

std::string in_quotes(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

StatusRows read_status(Emulator& emu) {
  StatusRows rows;
  try {
    if (!emu.process_is_running()) {
      rows.emulator = "Not Found.";
      rows.game_rom = "Not Found.";
      return rows;
    }
    rows.emulator =
        "Found. " + in_quotes(emu.proc->name) + " (" + std::to_string(emu.proc->pid) + ")";
    // Liveness was asked just above; asking again before the check words adds a call
    // to every poll and tells nothing new.
    const bool supported = emu.identify_rom();
    std::string rom_name = emu.crc1 + "-" + emu.crc2;
    if (supported) {
      const Settings& rom = emu.supported_config.at(emu.rom_id);
      if (const auto name = rom.find("name"); name != rom.end()) rom_name = name->second;
    }
    rows.game_rom = (supported ? "Supported. " : "Not supported. ") + in_quotes(rom_name);
  } catch (const Failure& failure) {
    rows.failure = failure;
  } catch (const std::exception& error) {
    rows.failure = Failure("InternalError", {std::string(error.what())});
  }
  return rows;
}

}  // namespace corvane
