/*
 * Starts a private Xvfb server and works the windows on it by running xdotool as a child program.
 * The constructor blocks until the server has written its display number to a file, so every later
 * call can count on the display name being set. Searching, pressing and typing each build one
 * argument list, which a shared helper runs with DISPLAY pointing at that server.
 */
#include "x_display.h"

#include <stdexcept>
#include <thread>

namespace corvane::testing {

XDisplay::XDisplay() {
  // With -displayfd Xvfb takes the first free display and writes its number to stdout
  // once it accepts clients, so parallel tests never race for a number.
  const std::filesystem::path number = dir_.path() / "display";
  server_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24",
                               "-nolisten", "tcp"},
      ChildOptions{.out = number});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string text = read_file(number);
    // The newline shows that the number is complete; without this test a read of "1" from a
    // half-written "12" would name the wrong display.
    if (text.find('\n') != std::string::npos) {
      name_ = ":" + text.substr(0, text.find('\n'));
      return;
    }
    if (!server_->running()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  throw std::runtime_error("Xvfb did not start");
}

std::optional<std::string> XDisplay::wait_for_window(const std::string& title,
                                                     std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The search comes before the clock is checked, so even a zero timeout looks once.
  do {
    const std::string found = xdotool({"search", "--onlyvisible", "--name", title});
    if (!found.empty()) return found.substr(0, found.find('\n'));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

void XDisplay::press(const std::string& window, const std::vector<std::string>& keys) const {
  // Focus and keys go in one xdotool command, and --sync holds the keys back until the window has
  // the focus.
  std::vector<std::string> args = {"windowfocus", "--sync", window, "key", "--delay", "50"};
  args.insert(args.end(), keys.begin(), keys.end());
  xdotool(std::move(args));
}

void XDisplay::type(const std::string& window, const std::string& text) const {
  xdotool({"windowfocus", "--sync", window, "type", "--delay", "50", text});
}

std::string XDisplay::xdotool(std::vector<std::string> args) const {
  args.insert(args.begin(), "xdotool");
  return run_for_output(args, env());
}

}  // namespace corvane::testing
