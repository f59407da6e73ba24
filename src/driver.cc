#include "driver.h"

#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "app/app_core.h"
#include "app/front_end.h"
#include "config/exe_dir.h"
#include "config/messages.h"
#include "config/settings.h"
#include "emulator.h"

namespace corvane {
namespace {

std::string in_quotes(const std::string& text) { return "\"" + text + "\""; }

void show_status(AppCore& app, Emulator& emu) {
  if (!emu.process_is_running()) {
    app.set_field("Emulator", "Not Found.");
    app.set_field("Game ROM", "Not Found.");
    return;
  }
  app.set_field("Emulator",
                "Found. " + in_quotes(emu.proc->name) + " (" + std::to_string(emu.proc->pid) + ")");
  const bool supported = emu.rom_is_valid();
  std::string rom_name = emu.crc1 + "-" + emu.crc2;
  if (supported) {
    const Settings& rom = emu.supported_config.at(emu.rom_id);
    if (const auto name = rom.find("name"); name != rom.end()) rom_name = name->second;
  }
  app.set_field("Game ROM", (supported ? "Supported. " : "Not supported. ") + in_quotes(rom_name));
}

}  // namespace

void poll_emulator(AppCore& app, Emulator& emu) {
  try {
    show_status(app, emu);
  } catch (const Failure& failure) {
    app.fail(check_error_message(failure));
  } catch (const std::exception& error) {
    app.fail(check_error_message(Failure("InternalError", {std::string(error.what())})));
  }
}

WriteOutcome update_port(Emulator& emu, int port, const std::string& text) {
  return emu.write_name(port + 16, text);
}

int main(const std::string& file, FrontEnd& ui) {
  Config config;
  try {
    config = load_config(executable_directory() / file);
  } catch (const Failure& failure) {
    ui.show_error(kErrorTitle, config_error_message(file, failure));
    return 1;
  } catch (const std::exception& error) {
    // Out of memory, or a fault of our own: still the configuration message, not an abort.
    ui.show_error(kErrorTitle, config_error_message(file, unexpected_failure(error)));
    return 1;
  }
  Emulator emulator(std::move(config.process_config), std::move(config.supported_config));
  const std::unique_ptr<AppCore> app =
      ui.make_app(std::move(config.app_config), emulator, poll_emulator, update_port);
  if (const auto status = app->exit_status()) return *status;
  return ui.run(*app);
}

}  // namespace corvane
