#include "driver.h"

#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "app/app_core.h"
#include "app/front_end.h"
#include "config/config_path.h"
#include "config/config_whereabouts.h"
#include "config/messages.h"
#include "config/settings.h"
#include "emulator/emulator.h"
#include "emulator/outcome_text.h"
#include "emulator/status.h"

namespace corvane {

// The window's player rows are the players whose tags the emulator writes.
static_assert(AppCore::PORTS == kPlayers);

void poll_emulator(AppCore& app, Emulator& emu) {
  const StatusRows rows = read_status(emu);
  try {
    // A row the poll did not reach keeps its text.
    if (!rows.emulator.empty()) app.set_field("Emulator", rows.emulator);
    if (!rows.game_rom.empty()) app.set_field("Game ROM", rows.game_rom);
  } catch (const std::exception& error) {  // a window without the status rows
    app.fail(check_error_message(Failure("InternalError", {std::string(error.what())})));
    return;
  }
  if (rows.failure) app.fail(check_error_message(*rows.failure));
}

WriteOutcome update_port(Emulator& emu, int port, const std::string& text) {
  return emu.write_name(player_tag(port), text);
}

std::string update_and_describe(Emulator& emu, int port, const std::string& text) {
  try {
    const WriteOutcome outcome = update_port(emu, port, text);
    // Why no emulator is attached is asked only now, on a press, never on a poll.
    if (outcome == WriteOutcome::kNotRunning) return describe_not_running(emu);
    return describe_outcome(outcome, text);
  } catch (const Failure& failure) {
    return describe_write_failure(failure);
  } catch (const std::exception& error) {
    return describe_write_failure(unexpected_failure(error));
  }
}

int main(const std::string& file, FrontEnd& ui) {
  Config config;
  std::optional<ConfigLocation> location;
  std::string problem;
  std::optional<Failure> failed;
  try {
    location = locate_config(file);
    config = load_config(location->path, problem);
  } catch (const Failure& failure) {
    failed = failure;
  } catch (const std::exception& error) {
    // Out of memory, or a fault of our own: still the configuration message, not an abort.
    failed = unexpected_failure(error);
  }
  if (failed) {
    // Under the message: which file was read, or where to put one.
    ui.show_error(kErrorTitle,
                  config_error_message(file, *failed) +
                      (location ? "\n\n" + config_whereabouts(file, *location, problem) : ""));
    return 1;
  }
  Emulator emulator(std::move(config.process_config), std::move(config.supported_config));
  // A window the system refuses (Wine's first start in a fresh prefix has been seen to),
  // or a failure out of the event loop: the checking message and status 1 rather than an
  // abort without a word. The window is destroyed before the box, so no poll runs under it.
  try {
    return ui.run_window(std::move(config.app_config), emulator, poll_emulator,
                         update_and_describe);
  } catch (const Failure& failure) {
    ui.show_error(kErrorTitle, check_error_message(failure));
  } catch (const std::exception& error) {
    ui.show_error(kErrorTitle, check_error_message(unexpected_failure(error)));
  }
  return 1;
}

}  // namespace corvane
