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

namespace {

// The last line of the start-up box: nothing else opens once it is closed.
constexpr const char* kClosesWithTheBox = "Corvane closes when you close this message.";

}  // namespace

// The window's player rows are the players whose tags the emulator writes.
static_assert(AppCore::PORTS == kPlayers);

void poll_emulator(AppCore& app, Emulator& emu) {
  const auto pid = [&emu] { return emu.proc ? std::optional(emu.proc->pid) : std::nullopt; };
  const auto before = pid();
  const StatusRows rows = read_status(emu);
  // Names sent to an emulator that has ended are gone with it.
  if (emu.proc && pid() != before) app.emulator_found_anew();
  try {
    // A row the poll did not reach keeps its text.
    if (!rows.emulator.empty()) app.set_field("Emulator", rows.emulator);
    if (!rows.game_rom.empty()) app.set_field("Game ROM", rows.game_rom);
  } catch (...) {  // a window without the status rows
    app.fail(check_error_message(current_failure()));
    return;
  }
  if (rows.failure) app.fail(check_error_message(*rows.failure));
}

WriteOutcome update_port(Emulator& emu, int port, const std::string& text) {
  return emu.write_name(player_tag(port), text);
}

std::string update_and_describe(Emulator& emu, int port, const std::string& text) {
  try {
    // Why no emulator is attached is asked only now, on a press, never on a poll.
    return describe_press(emu, update_port(emu, port, text), text);
  } catch (...) {
    // A toolkit callback: whatever stopped the write is told, never thrown into the loop.
    return describe_write_failure(current_failure());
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
  } catch (...) {
    // Out of memory, or a fault of our own too: still the configuration message, not an
    // abort.
    failed = current_failure();
  }
  if (failed) {
    // Under the message: the command that mends it, which file was read or where to put
    // one, and what closing the box does.
    const std::string advice =
        config_advice(file, *failed, location ? &*location : nullptr, problem);
    ui.show_error(kErrorTitle, config_error_message(file, *failed) +
                                   (advice.empty() ? "" : "\n\n" + advice) + "\n\n" +
                                   kClosesWithTheBox);
    return 1;
  }
  Emulator emulator(std::move(config.process_config), std::move(config.supported_config));
  // A window the system refuses (Wine's first start in a fresh prefix has been seen to),
  // or a failure out of the event loop: the checking message and status 1 rather than an
  // abort without a word. The window is destroyed before the box, so no poll runs under it.
  try {
    return ui.run_window(std::move(config.app_config), emulator, poll_emulator,
                         update_and_describe);
  } catch (...) {
    ui.show_error(kErrorTitle, check_error_message(current_failure()));
  }
  return 1;
}

}  // namespace corvane
