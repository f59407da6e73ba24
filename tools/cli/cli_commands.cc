#include "cli_commands.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/app_core.h"
#include "config/exe_dir.h"
#include "config/messages.h"
#include "config/settings.h"
#include "driver.h"
#include "emulator.h"

namespace corvane::cli {
namespace {

constexpr const char* kUsage =
    "usage: corvane-cli config [--config FILE]\n"
    "       corvane-cli status [--config FILE]\n"
    "       corvane-cli write [--config FILE] PORT NAME\n";

// The window's behaviour without a window: status rows land in `variables`, a failed
// poll lands in `failure_text`.
class HeadlessApp : public AppCore {
 public:
  HeadlessApp(Settings config, Emulator& emu)
      : AppCore(std::move(config), emu, corvane::poll_emulator, corvane::update_port) {
    build_rows();
  }
  std::string failure_text;

 protected:
  void schedule(int, std::function<void()>) override {}
  void field_changed(const std::string&, const std::string&) override {}
  void show_error(const std::string&, const std::string& text) override { failure_text = text; }
  void show_info(const std::string&, const std::string&) override {}
  void leave_event_loop(int) override {}
};

struct Invocation {
  std::string command;
  std::string file = "corvane.ini";
  std::optional<std::filesystem::path> path;  // set by --config
  std::vector<std::string> operands;
};

std::optional<Invocation> parse_args(const std::vector<std::string>& args) {
  if (args.empty()) return std::nullopt;
  Invocation call;
  call.command = args[0];
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--config") {
      if (++i == args.size()) return std::nullopt;
      call.file = args[i];
      call.path = args[i];
    } else {
      call.operands.push_back(args[i]);
    }
  }
  return call;
}

// The tables, or nullopt after writing the configuration message to `err`, followed by
// why the file could not be read when that was the cause.
std::optional<Config> read_config(const Invocation& call, std::ostream& err) {
  std::string problem;
  try {
    return load_config(call.path ? *call.path : executable_directory() / call.file, problem);
  } catch (const Failure& failure) {
    err << config_error_message(call.file, failure) << "\n";
  } catch (const std::exception& error) {
    err << config_error_message(call.file, unexpected_failure(error)) << "\n";
  }
  if (!problem.empty()) err << call.file << ": " << problem << "\n";
  return std::nullopt;
}

nlohmann::json number_or_null(const Settings& table, const std::string& key) {
  try {
    return option_number(table, key);
  } catch (const Failure&) {
    return nullptr;
  }
}

int show_config(const Config& config, std::ostream& out) {
  nlohmann::json numbers = nlohmann::json::object();
  for (const char* key : {"base", "crc1", "crc2"}) {
    numbers[std::string("process.") + key] = number_or_null(config.process_config, key);
  }
  for (const auto& [id, rom] : config.supported_config) {
    numbers[id + ".tags"] = number_or_null(rom, "tags");
  }
  const nlohmann::json document = {{"app", config.app_config},
                                   {"process", config.process_config},
                                   {"supported", config.supported_config},
                                   {"numbers", numbers}};
  out << document.dump(2) << "\n";
  return 0;
}

std::string hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

// One poll as the window runs it; false (with the checking message on `err`) on failure.
bool poll_once(HeadlessApp& app, Emulator& emulator, std::ostream& err) {
  poll_emulator(app, emulator);
  if (app.failure_text.empty()) return true;
  err << app.failure_text << "\n";
  return false;
}

int show_status(HeadlessApp& app, Emulator& emulator, std::ostream& out, std::ostream& err) {
  if (!poll_once(app, emulator, err)) return 1;
  out << "Emulator: " << app.get_field("Emulator") << "\n"
      << "Game ROM: " << app.get_field("Game ROM") << "\n";
  if (emulator.proc && emulator.exe && emulator.process_is_running()) {
    out << "Module base: " << hex(*emulator.exe) << "\n";
    try {
      const Bytes base = emulator.get_emu_base();
      out << "Memory base: " << hex(Emulator::little_endian(base))
          << (base.size() == 4 ? "" : " (partly unreadable)") << "\n";
    } catch (const Failure& failure) {
      out << "Memory base: unknown (" << failure.kind() << failure.arguments() << ")\n";
    }
  }
  return 0;
}

// The player port named by `text`: "0" to "3".
std::optional<int> parse_port(const std::string& text) {
  if (text.size() != 1 || text[0] < '0' || text[0] > '3') return std::nullopt;
  return text[0] - '0';
}

int write_name(HeadlessApp& app, Emulator& emulator, int port, const std::string& name,
               std::ostream& out, std::ostream& err) {
  if (!poll_once(app, emulator, err)) return 1;
  if (emulator.rom_id.empty()) {
    err << "No supported ROM identified (Emulator: " << app.get_field("Emulator")
        << "; Game ROM: " << app.get_field("Game ROM") << "); nothing written.\n";
    return kNoSupportedRom;
  }
  try {
    update_port(emulator, port, name);
  } catch (const Failure& failure) {
    err << "Name not written: " << failure.kind() << failure.arguments() << "\n";
    return 1;
  }
  out << "Wrote \"" << name << "\" to player " << port + 1 << " (tag entry " << port + 16 << ") of "
      << app.get_field("Game ROM") << "\n";
  return 0;
}

}  // namespace

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const std::optional<Invocation> call = parse_args(args);
  const bool known =
      call && (call->command == "config" || call->command == "status" || call->command == "write");
  const std::size_t operands = call && call->command == "write" ? 2 : 0;
  if (!known || call->operands.size() != operands) {
    err << kUsage;
    return kUsageError;
  }
  std::optional<int> port;
  if (call->command == "write" && !(port = parse_port(call->operands[0]))) {
    err << "corvane-cli write: PORT must be 0, 1, 2 or 3\n";
    return kUsageError;
  }
  std::optional<Config> config = read_config(*call, err);
  if (!config) return 1;
  if (call->command == "config") return show_config(*config, out);

  Emulator emulator(config->process_config, config->supported_config);
  HeadlessApp app(config->app_config, emulator);
  try {
    if (call->command == "status") return show_status(app, emulator, out, err);
    return write_name(app, emulator, *port, call->operands[1], out, err);
  } catch (const std::exception& error) {
    err << "corvane-cli: " << error.what() << "\n";
    return 1;
  }
}

}  // namespace corvane::cli
