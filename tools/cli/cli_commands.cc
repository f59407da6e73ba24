#include "cli_commands.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "Vellox/refusal.h"
#include "access_hints.h"
#include "config/config_check.h"
#include "config/config_path.h"
#include "config/messages.h"
#include "config/settings.h"
#include "emulator.h"
#include "name_report.h"
#include "outcome_text.h"
#include "status.h"

namespace corvane::cli {
namespace {

constexpr const char* kUsage =
    "usage: corvane-cli config [--config FILE]\n"
    "       corvane-cli status [--config FILE]\n"
    "       corvane-cli write [--config FILE] [--] PORT NAME\n"
    "       corvane-cli read [--config FILE]\n"
    "       corvane-cli --help\n"
    "       corvane-cli --version\n"
    "\n"
    "  config  the tables of FILE and its parsed offsets, as JSON; then, on standard error,\n"
    "          one line for each problem that status, write or read would meet later: a\n"
    "          missing name, base, crc1, crc2 or ROM tags, or an offset that is no number\n"
    "  status  one poll: the two status rows, the module base and the memory base; when\n"
    "          several processes have the emulator's name, each of them and which was\n"
    "          taken (the search goes by increasing process id and takes the first it can\n"
    "          open); when none has it, those whose names differ only in letter case or in\n"
    "          a missing or extra \".exe\"\n"
    "  write   one poll, then NAME into the tag entry of player PORT (0 to 3: entries 16\n"
    "          to 19); prints what happened, in the window's words, and the name as the\n"
    "          game stores it\n"
    "  read    one poll, then the names now in tag entries 16 to 19, one line per player\n"
    "FILE defaults to the corvane.ini that Corvane reads: beside corvane-cli, and on Linux\n"
    "then in $XDG_CONFIG_HOME/corvane (~/.config/corvane) and corvane/ under each folder\n"
    "of $XDG_CONFIG_DIRS (/etc/xdg). \"--\" ends the options, so that a NAME may start\n"
    "with \"-\". config prints the file it read.\n"
    "\n"
    "exit status: 0 done (config: FILE is usable); 1 configuration or checking error;\n"
    "2 config: FILE has the problems listed, write and read: no supported ROM (nothing\n"
    "written or read); 3 memory base 0 or unreadable (write: nothing written), or a tag\n"
    "entry not readable in full (read); 4 another ROM loaded since the check (nothing\n"
    "written); 5 partly written (a write failed midway and the old bytes could not all be\n"
    "put back); 6 the name field is not in memory the emulator can write (nothing\n"
    "written); 7 the emulator ended since the check (nothing written); 8 the game changed\n"
    "during the write (the old bytes put back); 9 another Corvane is writing to the\n"
    "emulator (nothing written); 10 the emulator could not be paused for the write\n"
    "(nothing written); 64 bad command line.\n";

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
  bool options_ended = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (!options_ended && args[i] == "--") {
      options_ended = true;
    } else if (!options_ended && args[i] == "--config") {
      if (++i == args.size()) return std::nullopt;
      call.file = args[i];
      // The arguments are UTF-8 on every system; a path made from plain chars would take
      // them in the ANSI code page on Windows.
      call.path = std::filesystem::path(std::u8string(args[i].begin(), args[i].end()));
    } else {
      call.operands.push_back(args[i]);
    }
  }
  return call;
}

// `path` as UTF-8 text, as corvane-cli prints everything.
std::string utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The tables and the file they came from, or nullopt after writing the configuration
// message to `err`, followed by why the file could not be read when that was the cause.
// Without --config the file is searched for; for the config command a failed search then
// names the file it read, or every place it looked.
std::optional<std::pair<Config, std::filesystem::path>> read_config(const Invocation& call,
                                                                    std::ostream& err) {
  std::string problem;
  std::optional<ConfigLocation> searched;
  try {
    if (!call.path) searched = locate_config(call.file);
    const std::filesystem::path path = call.path ? *call.path : searched->path;
    return std::pair(load_config(path, problem), path);
  } catch (const Failure& failure) {
    err << config_error_message(call.file, failure) << "\n";
  } catch (const std::exception& error) {
    err << config_error_message(call.file, unexpected_failure(error)) << "\n";
  }
  if (!problem.empty()) err << call.file << ": " << problem << "\n";
  if (searched && call.command == "config") {
    if (searched->found) {
      err << "Read: " << utf8(searched->path) << "\n";
    } else {
      err << call.file << " found in none of:\n";
      for (const std::filesystem::path& place : searched->tried) err << "  " << utf8(place) << "\n";
    }
  }
  return std::nullopt;
}

nlohmann::json number_or_null(const Settings& table, const std::string& key) {
  try {
    return option_number(table, key);
  } catch (const Failure&) {
    return nullptr;
  }
}

void show_config(const Config& config, const std::filesystem::path& file, std::ostream& out) {
  nlohmann::json numbers = nlohmann::json::object();
  for (const char* key : {"base", "crc1", "crc2"}) {
    numbers[std::string("process.") + key] = number_or_null(config.process_config, key);
  }
  for (const auto& [id, rom] : config.supported_config) {
    numbers[id + ".tags"] = number_or_null(rom, "tags");
  }
  const nlohmann::json document = {{"file", utf8(file)},
                                   {"app", config.app_config},
                                   {"process", config.process_config},
                                   {"supported", config.supported_config},
                                   {"numbers", numbers}};
  out << document.dump(2) << "\n";
}

// The problems start-up lets through, one line each on `err`, after the name of `file`:
// kConfigProblems when there is any, else 0.
int report_problems(const Config& config, const std::filesystem::path& file, std::ostream& err) {
  const std::vector<ConfigProblem> problems = check_config(config);
  for (const ConfigProblem& problem : problems) {
    err << utf8(file) << ": " << problem_line(problem) << "\n";
  }
  return problems.empty() ? 0 : kConfigProblems;
}

std::string hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

// The status rows of one poll, as the window shows them; nullopt (with the checking
// message on `err`) when the check failed.
std::optional<StatusRows> poll_once(Emulator& emulator, std::ostream& err) {
  StatusRows rows = read_status(emulator);
  if (!rows.failure) return rows;
  err << check_error_message(*rows.failure) << "\n";
  return std::nullopt;
}

// When no emulator was attached: names each process that seems to be the emulator but
// refused access, and what would allow it. Prints nothing, and returns false, when there
// is none.
bool explain_refusal(const Emulator& emulator, std::ostream& out) {
  if (emulator.proc) return false;
  const auto name = emulator.process_config.find("name");
  if (name == emulator.process_config.end()) return false;
  // Only what the poll's search could not rule out: naming every process again would
  // double the cost of the command.
  const std::vector<vellox::RefusedProcess> refused =
      vellox::find_refused(name->second, emulator.unchecked_ids);
  if (refused.empty()) return false;
  for (const vellox::RefusedProcess& process : refused) {
    out << "Access refused: \"" << process.name << "\" (" << process.pid << ") runs"
        << (process.owner.empty() ? "" : " as user " + process.owner)
        << ", but Corvane may not open its memory (" << process.reason << ").\n";
  }
  out << "What allows it, any one of:\n";
  for (const std::string& hint : access_hints()) out << "  - " << hint << "\n";
  return true;
}

int show_status(Emulator& emulator, std::ostream& out, std::ostream& err) {
  const std::optional<StatusRows> polled = poll_once(emulator, err);
  if (!polled) return 1;
  out << "Emulator: " << polled->emulator << "\n"
      << "Game ROM: " << polled->game_rom << "\n";
  if (emulator.proc && emulator.exe && emulator.process_is_running()) {
    out << "Module base: " << hex(*emulator.exe) << "\n";
    try {
      const Bytes base = emulator.get_emu_base();
      // A part of the bytes would read as another address.
      out << "Memory base: "
          << (base.size() == 4 ? hex(Emulator::little_endian(base)) : "unreadable") << "\n";
    } catch (const Failure& failure) {
      out << "Memory base: unknown (" << failure.kind() << failure.arguments() << ")\n";
    }
  } else {
    explain_refusal(emulator, out);
  }
  report_name_search(emulator, out);
  return 0;
}

// `text` as printed for a name: trailing zero bytes dropped, then in double quotation
// marks with a quotation mark as \", a backslash as \\ and other non-printable bytes as
// \xNN.
std::string quoted_name(std::string text) {
  while (!text.empty() && text.back() == '\0') text.pop_back();
  std::string shown = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      shown += '\\';
      shown += c;
    } else if (byte >= 0x20 && byte <= 0x7E) {
      shown += c;
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      shown += escaped;
    }
  }
  return shown + "\"";
}

std::string player(int port) {
  return "Player " + std::to_string(port + 1) + " (tag entry " + std::to_string(player_tag(port)) +
         ")";
}

// The rows of the last poll, for messages about an unidentified ROM.
std::string rows(const StatusRows& status) {
  return "Emulator: " + status.emulator + "; Game ROM: " + status.game_rom;
}

// The player port named by `text`: "0" to "3".
std::optional<int> parse_port(const std::string& text) {
  if (text.size() != 1 || text[0] < '0' || text[0] >= '0' + kPlayers) return std::nullopt;
  return text[0] - '0';
}

// The exit status that tells `outcome` apart.
int exit_status(WriteOutcome outcome) {
  switch (outcome) {
    case WriteOutcome::kWritten:
      return 0;
    case WriteOutcome::kNoSupportedRom:
      return kNoSupportedRom;
    case WriteOutcome::kMemoryBaseUnreadable:
      return kMemoryUnreadable;
    case WriteOutcome::kRomChanged:
      return kRomChanged;
    case WriteOutcome::kNotWritable:
      return kNotWritable;
    case WriteOutcome::kEmulatorEnded:
      return kEmulatorEnded;
    case WriteOutcome::kPartlyWritten:
      return kPartlyWritten;
    case WriteOutcome::kGameChanged:
      return kGameChanged;
    case WriteOutcome::kAnotherWriter:
      return kAnotherWriter;
    case WriteOutcome::kNotHeld:
      return kNotHeld;
  }
  return 1;
}

// Says what the write did in the window's words, after the player and its tag entry;
// then, when written, the name as stored and the ROM, and when no ROM was identified,
// why.
int write_name(Emulator& emulator, int port, const std::string& name, std::ostream& out,
               std::ostream& err) {
  const std::optional<StatusRows> polled = poll_once(emulator, err);
  if (!polled) return 1;
  WriteOutcome outcome{};
  try {
    outcome = emulator.write_name(player_tag(port), name);
  } catch (const Failure& failure) {
    err << player(port) << ": " << describe_write_failure(failure) << "\n";
    return 1;
  }
  const std::string said = player(port) + ": " + describe_outcome(outcome) + "\n";
  if (outcome == WriteOutcome::kWritten) {
    out << said << "Stored as " << quoted_name(Emulator::decode_name(Emulator::encode_name(name)))
        << "; Game ROM: " << polled->game_rom << "\n";
    return 0;
  }
  err << said;
  if (outcome == WriteOutcome::kNoSupportedRom && !explain_refusal(emulator, err)) {
    err << rows(*polled) << "\n";
  }
  return exit_status(outcome);
}

int read_names(Emulator& emulator, std::ostream& out, std::ostream& err) {
  const std::optional<StatusRows> polled = poll_once(emulator, err);
  if (!polled) return 1;
  if (emulator.rom_id.empty()) {
    if (explain_refusal(emulator, err)) return kNoSupportedRom;
    err << "No supported ROM identified (" << rows(*polled) << "); nothing read.\n";
    return kNoSupportedRom;
  }
  int status = 0;
  for (int port = 0; port < kPlayers; ++port) {
    const std::string name = emulator.read_name(player_tag(port));
    out << player(port) << ": ";
    if (name.empty()) {
      // read_name gives all 20 characters of a readable entry, so empty means unreadable.
      out << "unreadable\n";
      status = kMemoryUnreadable;
    } else {
      out << quoted_name(name) << "\n";
    }
  }
  return status;
}

}  // namespace

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    out << kUsage;
    return 0;
  }
  if (args.size() == 1 && (args[0] == "--version" || args[0] == "-V")) {
    out << "corvane-cli " CORVANE_VERSION "\n";
    return 0;
  }
  const std::optional<Invocation> call = parse_args(args);
  const bool known = call && (call->command == "config" || call->command == "status" ||
                              call->command == "write" || call->command == "read");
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
  const auto config = read_config(*call, err);
  if (!config) return 1;
  if (call->command == "config") {
    show_config(config->first, config->second, out);
    return report_problems(config->first, config->second, err);
  }

  Emulator emulator(config->first.process_config, config->first.supported_config);
  try {
    if (call->command == "status") return show_status(emulator, out, err);
    if (call->command == "read") return read_names(emulator, out, err);
    return write_name(emulator, *port, call->operands[1], out, err);
  } catch (const std::exception& error) {
    err << "corvane-cli: " << error.what() << "\n";
    return 1;
  }
}

}  // namespace corvane::cli
