// The two status rows of the window, as data: what one poll finds out about the emulator.
#ifndef CORVANE_STATUS_H_
#define CORVANE_STATUS_H_

#include <optional>
#include <string>

#include "base/failure.h"

namespace vellox {
struct NameSurvey;
}  // namespace vellox

namespace corvane {

class Emulator;

// The texts of the "Emulator" and "Game ROM" rows. When the check failed, `failure` is
// set; a row formed before the failure holds its text, a row not reached is empty (a
// window keeps what it showed there).
struct StatusRows {
  std::string emulator;
  std::string game_rom;
  std::optional<Failure> failure;
};

// One poll of `emu`: process_is_running() and, when the emulator runs, the ROM check of
// rom_is_valid() (through identify_rom(), so liveness is asked once per poll), which
// updates the emulator's crc1, crc2 and rom_id. The rows read:
//   no emulator:              Not Found.  /  Not Found.
//   emulator found:           Found. "<name>" (<pid>)
//   ROM supported:            Supported. "<ROM name, or the ROM id without one>"
//   ROM not supported:        Not supported. "<crc1>-<crc2>"
// Each name in quotation marks is shown as quoted_name() shows it, so that a name can
// neither draw a line of its own nor turn the text around.
// Never throws: a Failure of the check, or any other exception as Failure "InternalError"
// with its text, is returned in `failure`.
StatusRows read_status(Emulator& emu);

// read_status(emu) with its search going by `survey`, made just before for the option
// "name" (Emulator::process_is_running(survey)).
StatusRows read_status(Emulator& emu, const vellox::NameSurvey& survey);

}  // namespace corvane

#endif  // CORVANE_STATUS_H_
