#include "cli_commands.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "Vellox/name_survey.h"
#include "Vellox/refusal.h"
#include "access_hints.h"
#include "base/quoted_name.h"
#include "base/utf8.h"
#include "check_words.h"
#include "config/config_check.h"
#include "config/config_owner.h"
#include "config/config_path.h"
#include "config/config_whereabouts.h"
#include "config/messages.h"
#include "config/settings.h"
#include "emulator/emulator.h"
#include "emulator/outcome_text.h"
#include "emulator/status.h"
#include "find_command.h"
#include "name_report.h"
#include "progress_line.h"

namespace corvane::cli {
namespace {

constexpr const char* kUsage =
    // "Usage:" and "or:" as GNU programs write them, so that help2man gives the manual's
    // synopsis one line per form.
    "Usage: corvane-cli config [--config FILE]\n"
    "   or: corvane-cli status [--config FILE]\n"
    "   or: corvane-cli write [--config FILE] [--] PLAYER NAME\n"
    "   or: corvane-cli read [--config FILE]\n"
    "   or: corvane-cli find [--config FILE] [--span BYTES] [--find-base] [--] NAME...\n"
    "   or: corvane-cli find [--config FILE] --save WORDS | --compare WORDS\n"
    "   or: corvane-cli --help\n"
    "   or: corvane-cli --version\n"
    "\n"
    "  config  the tables of FILE and its parsed offsets, as JSON; then, on standard error,\n"
    "          one line for each problem that status, write or read would meet later: a\n"
    "          missing name, base, crc1, crc2 or ROM tags, or an offset that is no number\n"
    "  status  one poll: the two status rows, the module base and the memory base; when\n"
    "          several processes have the emulator's name, each of them and which was\n"
    "          taken (the search goes by increasing process id and takes the first it can\n"
    "          open); when none has it, those whose names differ only in letter case or in\n"
    "          a missing or extra \".exe\"\n"
    "  write   one poll, then NAME into the tag entry of PLAYER (1 to 4, as in the\n"
    "          window); prints what happened in the window's words, with the name as the\n"
    "          game stores it when that differs from NAME\n"
    "  read    one poll, then the names now in tag entries 16 to 19, one line per player\n"
    "  find    the tags offset of the game now loaded, from the names of players 1, 2, ...\n"
    "          (one to four) as the game shows them: searches from the memory base up to\n"
    "          --span bytes (default 256M; K, M and G count KiB, MiB and GiB) and prints\n"
    "          each place, and for one a ROM section to paste. With --find-base, or with\n"
    "          no base in [process]: searches all the emulator's writable memory and\n"
    "          prints candidates for base, pointers in its image's data that point at\n"
    "          most --span below a table. --save WORDS with one game loaded, then\n"
    "          --compare WORDS with another: candidates for crc1 and crc2, words of the\n"
    "          image's data that stay still and differ between the games. Only reads\n"
    "          the emulator\n"
    "FILE defaults to the corvane.ini that Corvane reads: beside corvane-cli, and on Linux\n"
    "then in $XDG_CONFIG_HOME/corvane (~/.config/corvane) and corvane/ under each folder\n"
    "of $XDG_CONFIG_DIRS (/etc/xdg); when that cannot be used, the message says which file\n"
    "was read, or every place searched and what to do. \"--\" ends the options, so that a\n"
    "NAME may start with \"-\". config prints the file it read.\n"
    "\n"
    "exit status: 0 done (config: FILE is usable); 1 configuration or checking error, or\n"
    "output lost (not for write);\n"
    "2 config: FILE has the problems listed, write and read: no supported ROM (nothing\n"
    "written or read); 3 memory base 0 or unreadable (write: nothing written), or a tag\n"
    "entry not readable in full (read); 4 another ROM loaded since the check (nothing\n"
    "written); 5 partly written (a write failed midway and the old bytes could not all be\n"
    "put back); 6 the name field is not in memory the emulator can write (nothing\n"
    "written); 7 the emulator ended since the check (nothing written); 8 the game changed\n"
    "during the write (the old bytes put back); 9 another Corvane is writing to the\n"
    "emulator (nothing written); 10 the emulator could not be paused for the write\n"
    "(nothing written); 64 bad command line.\n"
    "find: 0 one place (--find-base: one candidate), 2 none, 3 several; 1 no emulator or\n"
    "memory base, as for status.\n";

struct Invocation {
  std::string command;
  std::string file = "corvane.ini";
  std::optional<std::filesystem::path> path;  // set by --config
  std::optional<std::string> span;            // set by --span
  bool find_base = false;                     // set by --find-base
  std::optional<std::string> save;            // set by --save
  std::optional<std::string> compare;         // set by --compare
  std::vector<std::string> operands;
};

// The arguments are UTF-8 on every system; a path made from plain chars would take them
// in the ANSI code page on Windows.
std::filesystem::path utf8_path(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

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
      call.path = utf8_path(args[i]);
    } else if (!options_ended && (args[i] == "--save" || args[i] == "--compare") &&
               call.command == "find") {
      if (++i == args.size()) return std::nullopt;
      (args[i - 1] == "--save" ? call.save : call.compare) = args[i];
    } else if (!options_ended && args[i] == "--find-base" && call.command == "find") {
      call.find_base = true;
    } else if (!options_ended && args[i] == "--span" && call.command == "find") {
      if (++i == args.size()) return std::nullopt;
      call.span = args[i];
    } else {
      call.operands.push_back(args[i]);
    }
  }
  return call;
}

// The tables and the file they came from, or nullopt after writing the configuration
// message to `err`. Without --config the file is searched for, and the message is followed
// by what the window's box says under it: the file read, or every place searched and what
// to do. With --config it is followed by why the file could not be read, when that was the
// cause.
std::optional<std::pair<Config, std::filesystem::path>> read_config(const Invocation& call,
                                                                    std::ostream& err) {
  std::string problem;
  std::optional<ConfigLocation> searched;
  try {
    if (!call.path) searched = locate_config(call.file);
    const std::filesystem::path path = call.path ? *call.path : searched->path;
    return std::pair(load_config(path, problem), path);
  } catch (...) {
    const Failure failure = current_failure();
    err << config_error_message(call.file, failure) << "\n";
    // The sentence once more without the message's quoting, so its command can be pasted.
    if (failure.kind() == kUnsafeConfig) err << std::get<std::string>(failure.args().at(0)) << "\n";
  }
  if (searched) {
    // As the window's box says it.
    err << "\n" << config_whereabouts(call.file, *searched, problem) << "\n";
  } else if (!problem.empty()) {
    err << call.file << ": " << problem << "\n";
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
  const nlohmann::json document = {{"file", utf8_text(file)},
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
    err << utf8_text(file) << ": " << problem_line(problem) << "\n";
  }
  return problems.empty() ? 0 : kConfigProblems;
}

std::string hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

// The status rows of a poll, as the window shows them; nullopt (with the checking message
// on `err`) when the check failed.
std::optional<StatusRows> checked(StatusRows rows, std::ostream& err) {
  if (!rows.failure) return rows;
  err << check_error_message(*rows.failure) << "\n";
  return std::nullopt;
}

std::optional<StatusRows> poll_once(Emulator& emulator, std::ostream& err) {
  return checked(read_status(emulator), err);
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
  bool any_access_refused = false;
  for (const vellox::RefusedProcess& process : refused) {
    if (process.wider) {
      out << describe_wider(process) << "\n";
      continue;
    }
    any_access_refused = true;
    out << "Access refused: " << quoted_name(process.name) << " (" << process.pid << ") runs"
        << (process.owner.empty() ? "" : " as user " + process.owner)
        << ", but Corvane may not open its memory (" << process.reason << ").\n";
  }
  if (!any_access_refused) return true;
  out << "What allows it, any one of:\n";
  for (const std::string& hint : access_hints()) out << "  - " << hint << "\n";
  return true;
}

// The module base, and the memory base with the width it was read at, or why it is not
// known.
void show_bases(Emulator& emulator, std::ostream& out) {
  out << "Module base: " << hex(*emulator.exe) << "\n";
  const auto module = emulator.process_config.find("module");
  if (module != emulator.process_config.end()) {
    if (!emulator.module_base) {
      out << "Memory base: unknown (module \"" << module->second << "\" is not loaded)\n";
      return;
    }
    out << "Module \"" << module->second << "\": " << hex(*emulator.module_base) << "\n";
  }
  if (!emulator.pointer_size) {
    out << "Memory base: unknown (the image at " << hex(*emulator.module_base)
        << " has no ELF or PE header that tells its pointer size)\n";
    return;
  }
  const std::string width = " (" + std::to_string(*emulator.pointer_size * 8) + "-bit emulator)";
  try {
    const Bytes base = emulator.get_emu_base();
    // A part of the bytes would read as another address.
    out << "Memory base: "
        << (base.size() == *emulator.pointer_size ? hex(Emulator::little_endian(base))
                                                  : "unreadable")
        << width << "\n";
  } catch (const Failure& failure) {
    out << "Memory base: unknown (" << failure.kind() << failure.arguments() << ")\n";
  }
}

int show_status(Emulator& emulator, std::ostream& out, std::ostream& err) {
  // One look at every process serves the poll's search, the explanation of a refusal and
  // the report on the name; each naming every process again would cost as much as the
  // search.
  const auto name = emulator.process_config.find("name");
  std::optional<vellox::NameSurvey> survey;
  if (name != emulator.process_config.end()) survey = vellox::survey_name(name->second);
  const std::optional<StatusRows> polled =
      checked(survey ? read_status(emulator, *survey) : read_status(emulator), err);
  if (!polled) return 1;
  out << "Emulator: " << polled->emulator << "\n"
      << "Game ROM: " << polled->game_rom << "\n";
  if (emulator.proc && emulator.exe && emulator.process_is_running()) {
    show_bases(emulator, out);
  } else {
    explain_refusal(emulator, out);
  }
  if (survey) report_name_search(emulator, *survey, out);
  return 0;
}

std::string player(int port) {
  return "Player " + std::to_string(port + 1) + " (tag entry " + std::to_string(player_tag(port)) +
         ")";
}

// The rows of the last poll, for messages about an unidentified ROM.
std::string rows(const StatusRows& status) {
  return "Emulator: " + status.emulator + "; Game ROM: " + status.game_rom;
}

// The player port of the player numbered `text` as the window numbers its rows: "1" to
// "4" give 0 to 3.
std::optional<int> parse_player(const std::string& text) {
  if (text.size() != 1 || text[0] < '1' || text[0] > '0' + kPlayers) return std::nullopt;
  return text[0] - '1';
}

// The exit status that tells `outcome` apart.
int exit_status(WriteOutcome outcome) {
  switch (outcome) {
    case WriteOutcome::kWritten:
      return 0;
    case WriteOutcome::kNotRunning:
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

// Says what the write did in the window's words (with the name as the game stores it,
// when that differs from NAME), after the player and its tag entry; then, when written,
// the ROM, and when no ROM was identified, why.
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
  const std::string said =
      player(port) + ": " +
      (outcome == WriteOutcome::kNotRunning ? describe_not_running(emulator)
                                            : describe_outcome(outcome, name)) +
      "\n";
  if (outcome == WriteOutcome::kWritten) {
    out << said << "Game ROM: " << polled->game_rom << "\n";
    return 0;
  }
  err << said;
  if ((outcome == WriteOutcome::kNoSupportedRom || outcome == WriteOutcome::kNotRunning) &&
      !explain_refusal(emulator, err)) {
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
      out << quoted_name(name, NameBytes::kStored) << "\n";
    }
  }
  return status;
}

// The names and span of find; false, after saying what is wrong on `err`, for a span
// that is no positive number or a name that the game would store empty.
bool parse_find(const Invocation& call, FindRequest& find, std::ostream& err) {
  if (call.span && !(find.span = parse_span(*call.span).value_or(0))) {
    err << "corvane-cli find: --span takes a positive number of bytes, such as 0x4000000 "
           "or 64M\n";
    return false;
  }
  for (const std::string& name : call.operands) {
    // The first character lies at offset 3 of the stored field.
    if (Emulator::encode_name(name)[3] == 0) {
      err << "corvane-cli find: a name may not be empty\n";
      return false;
    }
  }
  find.names = call.operands;
  find.find_base = call.find_base;
  // Only where someone watches the terminal.
  find.progress = &err == &std::cerr && stderr_is_terminal();
  return true;
}

int run_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    out << kUsage;
    return 0;
  }
  if (args.size() == 1 && (args[0] == "--version" || args[0] == "-V")) {
    out << "corvane-cli " CORVANE_VERSION "\n";
    return 0;
  }
  const std::optional<Invocation> call = parse_args(args);
  const bool known =
      call && (call->command == "config" || call->command == "status" || call->command == "write" ||
               call->command == "read" || call->command == "find");
  const std::size_t operands = call && call->command == "write" ? 2 : 0;
  // find takes one to four names; with --save or --compare none.
  const bool words = call && (call->save || call->compare);
  const bool operands_fit =
      known && (call->command == "find"
                    ? (words ? call->operands.empty() && !(call->save && call->compare)
                             : !call->operands.empty() &&
                                   call->operands.size() <= static_cast<std::size_t>(kPlayers))
                    : call->operands.size() == operands);
  if (!operands_fit) {
    err << kUsage;
    return kUsageError;
  }
  FindRequest find;
  if (call->command == "find" && !parse_find(*call, find, err)) return kUsageError;
  std::optional<int> port;
  if (call->command == "write" && !(port = parse_player(call->operands[0]))) {
    err << "corvane-cli write: players are numbered 1 to 4, as in the window\n";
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
    if (call->command == "find" && (call->save || call->compare)) {
      return call->save ? save_check_words(emulator, utf8_path(*call->save), out, err)
                        : compare_check_words(emulator, utf8_path(*call->compare), out, err);
    }
    if (call->command == "find") {
      // Without a memory pointer there is nothing to count the tags from: find that first.
      const bool no_base = !emulator.process_config.contains("base");
      return find.find_base || no_base ? find_base(emulator, find, out, err)
                                       : find_tags(emulator, find, out, err);
    }
    return write_name(emulator, *port, call->operands[1], out, err);
  } catch (const std::exception& error) {
    err << "corvane-cli: " << error.what() << "\n";
    return 1;
  }
}

}  // namespace

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const int status = run_command(args, out, err);
  // A listing that never arrived (a full disk, a closed pipe) is no success. write keeps
  // its status: it tells what happened to the emulator, which the lost line only repeated.
  if (out.flush()) return status;
  err << "corvane-cli: standard output could not be written\n";
  return !args.empty() && args[0] == "write" ? status : 1;
}

}  // namespace corvane::cli
