// The program's run: configuration, the poll cycle and the routing of name updates.
#ifndef CORVANE_DRIVER_H_
#define CORVANE_DRIVER_H_

#include <string>

namespace corvane {

class AppCore;
class Emulator;
class FrontEnd;
enum class WriteOutcome;

// One poll: sets the "Emulator" and "Game ROM" rows of `app` to what read_status(emu)
// finds. A failed check ends the program through app.fail() with the checking error
// message; rows formed before the failure are set first, the others keep their text.
// When the poll attaches another emulator process than the one before, tells the window
// (AppCore::emulator_found_anew).
void poll_emulator(AppCore& app, Emulator& emu);

// Writes `text` into the tag entry of player `port` (0 to 3): entry port + 16. Returns
// what Emulator::write_name did. Throws as write_name does.
WriteOutcome update_port(Emulator& emu, int port, const std::string& text);

// The window's update operation: update_port, and what it did in the words of the status
// bar ("name written.", "not written: no supported ROM.", ...). A failure that stopped
// the write is told in those words too ("not written: `base` is not a number ('x')."),
// never thrown.
std::string update_and_describe(Emulator& emu, int port, const std::string& text);

// The whole program: reads `file` where locate_config finds it, builds the Emulator and
// the window through `ui`, runs the event loop. Returns the exit status: 0 after a normal
// end, 1 after a configuration or checking error (the error box has been shown; under the
// configuration message, config_advice's lines and "Corvane closes when you close this
// message."). Any failure
// out of building the window or out of its event loop counts as a checking error: its
// box, once the window is gone, then 1.
int main(const std::string& file, FrontEnd& ui);

}  // namespace corvane

#endif  // CORVANE_DRIVER_H_
