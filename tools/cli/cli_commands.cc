#include "cli_commands.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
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
#include "config/config_path.h"
#include "config/config_whereabouts.h"
#include "config/messages.h"
#include "config/settings.h"
#include "emulator/emulator.h"
#include "emulator/outcome_text.h"
#include "emulator/status.h"
#include "exit_statuses.h"
#include "find_command.h"
#include "missing_check_words.h"
#include "name_report.h"
#include "progress_line.h"
#include "setup_command.h"

namespace corvane::cli {
namespace {

struct Invocation {
  std::string command;
  std::string file = "corvane.ini";
  std::optional<std::filesystem::path> path;  // set by --config
  std::optional<std::string> span;            // set by --span
  bool find_base = false;                     // set by --find-base
  bool all = false;                           // set by --all
  std::optional<std::string> save;            // set by --save
  std::optional<std::string> compare;         // set by --compare
  std::optional<std::string> emulator;        // set by --emulator
  std::optional<std::string> output;          // set by --output
  std::vector<std::string> operands;
  std::optional<int> port;  // write: the player's port
  FindRequest find;         // find: what to search for
};

// The arguments are UTF-8 on every system; a path made from plain chars would take them
// in the ANSI code page on Windows.
std::filesystem::path utf8_path(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// The tables and the file they came from, or nullopt after writing the configuration
// message to `err`, followed by what the window's box says under it: the command that
// mends the file, if any, and without --config (the file searched for) the file read or
// every place searched and what to do. With --config it is followed by why the file could
// not be read, when that was the cause.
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
    const std::string advice =
        config_advice(call.file, failure, searched ? &*searched : nullptr, problem);
    if (!advice.empty()) err << "\n" << advice << "\n";
  }
  if (!searched && !problem.empty()) err << call.file << ": " << problem << "\n";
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
    out << "Access refused: " << quoted_name(process.name) << " (" << process.pid << ") runs"
        << (process.owner.empty() ? "" : " as user " + process.owner);
    if (process.forbids_readers) {
      // Its own user is refused too: the general advice would send the operator in circles.
      out << ", but " << kForbidsReaders << ".\n";
      continue;
    }
    any_access_refused = true;
    out << ", but Corvane may not open its memory (" << process.reason << ").\n";
  }
  if (!any_access_refused) return true;
  out << "What allows it, any one of:\n";
  for (const std::string& hint : access_hints()) out << "  - " << hint << "\n";
  return true;
}

// The last `parts` parts of `path` (folders and file name), or nullopt when it has fewer.
std::optional<std::string_view> path_end(std::string_view path, std::size_t parts) {
  std::size_t at = path.size();
  for (std::size_t part = 0; part < parts; ++part) {
    if (at == 0 || at == std::string_view::npos) return std::nullopt;
    at = path.find_last_of("/\\", at - 1);
  }
  return at == std::string_view::npos ? path : path.substr(at + 1);
}

// The shortest end of `modules[0]`'s path, two parts at least, that no other of `modules`
// shares: a "module" value that names it alone.
std::string telling_end(const std::vector<vellox::os::ModuleFile>& modules) {
  const std::string_view path = modules.front().path;
  for (std::size_t parts = 2;; ++parts) {
    const std::optional<std::string_view> end = path_end(path, parts);
    if (!end) return std::string(path);
    if (std::none_of(modules.begin() + 1, modules.end(), [&](const vellox::os::ModuleFile& other) {
          return path_end(other.path, parts) == end;
        })) {
      return std::string(*end);
    }
  }
}

// Why the memory base is not known when the option "module", `module`, names no single
// loaded library: not loaded (with those whose names differ only in letter case, and
// those whose file names begin with it), or several, each listed, and what to set instead.
void show_module_unknown(const Emulator& emulator, const std::string& module, std::ostream& out) {
  out << "Module base: unknown\n";
  const std::vector<vellox::os::ModuleFile>& named = emulator.modules_named;
  if (named.empty()) {
    out << "Memory base: unknown (module " << quoted_name(module) << " is not loaded";
    const std::vector<vellox::os::ModuleFile> other_case =
        emulator.proc->find_modules(module, /*ignore_case=*/true);
    for (std::size_t i = 0; i < other_case.size(); ++i) {
      out << (i == 0 ? "; loaded with another letter case: " : ", ")
          << quoted_name(other_case[i].path);
    }
    // A name cut short, such as "libmupen" for "libmupen64plus.so.2.0.0".
    std::size_t longer = 0;
    for (const vellox::os::ModuleFile& loaded : emulator.proc->list_modules()) {
      const std::optional<std::string_view> file = path_end(loaded.path, 1);
      if (module.empty() || !file || !file->starts_with(module)) continue;
      out << (longer++ == 0 ? "; loaded with a name that begins with it: " : ", ")
          << quoted_name(loaded.path);
    }
    out << ")\n";
    return;
  }
  out << "Memory base: unknown (module " << quoted_name(module) << " names " << named.size()
      << " loaded libraries; nothing is written until it names one)\n";
  for (const vellox::os::ModuleFile& library : named) {
    out << "  " << hex(library.base) << " " << quoted_name(library.path) << "\n";
  }
  out << "Set module to as much of the path as tells them apart, such as "
      << quoted_name(telling_end(named)) << ".\n";
}

// The module base the offsets count from (with "module", the executable's own base on a
// line before it), and unless `memory_base` is false the memory base with the width it
// was read at, or why it is not known.
void show_bases(Emulator& emulator, std::ostream& out, bool memory_base = true) {
  const auto module = emulator.process_config.find("module");
  if (module == emulator.process_config.end()) {
    out << "Module base: " << hex(*emulator.exe) << "\n";
  } else {
    out << "Executable base: " << hex(*emulator.exe) << "\n";
    if (!emulator.module_base) {
      show_module_unknown(emulator, module->second, out);
      return;
    }
    out << "Module base: " << hex(*emulator.module_base) << " "
        << quoted_name(emulator.modules_named.front().path) << "\n";
  }
  if (!memory_base) return;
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
    out << "Memory base: unknown (" << failure.what() << ")\n";
  }
}

// status for a [process] that lacks the check words `missing` (crc1, crc2), as while
// corvane.ini is being made: the "Emulator" row and, when it is found, its bases (the
// memory base only with "base"), then what is missing and what finds it. kIncomplete, or
// 1 with the checking message when the poll fails otherwise.
int show_incomplete(Emulator& emulator, const vellox::NameSurvey* survey,
                    std::vector<std::string> missing, std::ostream& out, std::ostream& err) {
  const StatusRows polled =
      survey != nullptr ? read_status(emulator, *survey) : read_status(emulator);
  // The poll finds the emulator, then stops at the first missing check word.
  if (polled.failure && polled.failure->kind() != FailureKind::kMissingOption) {
    err << check_error_message(*polled.failure) << "\n";
    return 1;
  }
  out << "Emulator: " << polled.emulator << "\n";
  const bool has_base = emulator.process_config.contains("base");
  if (emulator.proc && emulator.exe && emulator.process_is_running()) {
    show_bases(emulator, out, has_base);
  } else {
    explain_refusal(emulator, out);
  }
  if (survey != nullptr) report_name_search(emulator, *survey, out);
  if (!has_base) missing.insert(missing.begin(), "base");
  std::string listed;
  for (const std::string& option : missing) listed += (listed.empty() ? "" : ", ") + option;
  out << "Missing in [process]: " << listed << ". corvane-cli setup finds "
      << (missing.size() == 1 ? "it" : "them") << ".\n";
  return kIncomplete;
}

int show_status(Emulator& emulator, std::ostream& out, std::ostream& err) {
  std::optional<std::vector<std::string>> missing =
      missing_check_words(emulator.process_config, err);
  if (!missing) return 1;
  // One look at every process serves the poll's search, the explanation of a refusal and
  // the report on the name; each naming every process again would cost as much as the
  // search.
  const auto name = emulator.process_config.find("name");
  std::optional<vellox::NameSurvey> survey;
  if (name != emulator.process_config.end()) survey = vellox::survey_name(name->second);
  if (!missing->empty()) {
    return show_incomplete(emulator, survey ? &*survey : nullptr, std::move(*missing), out, err);
  }
  const std::optional<StatusRows> polled =
      checked(survey ? read_status(emulator, *survey) : read_status(emulator), err);
  if (!polled) return 1;
  out << "Emulator: " << polled->emulator << "\n"
      << "Game ROM: " << polled->game_rom << "\n";
  if (const std::string step = unlisted_rom_step(emulator); !step.empty()) out << step << "\n";
  if (emulator.proc && emulator.exe && emulator.process_is_running()) {
    show_bases(emulator, out);
    // A traced emulator cannot be held, so no write could land.
    const std::string tracer = describe_tracer(emulator);
    if (!tracer.empty())
      out << "Traced: " << tracer << "; a debugger must let go before a write.\n";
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

// The rows of the last poll, for messages about an unidentified ROM: each on a line of its
// own, as status prints them.
std::string rows(const StatusRows& status) {
  return "Emulator: " + status.emulator + "\nGame ROM: " + status.game_rom;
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
    case WriteOutcome::kImageReplaced:
      return kEmulatorEnded;
    case WriteOutcome::kPartlyWritten:
      return kPartlyWritten;
    case WriteOutcome::kGameChanged:
      return kGameChanged;
    case WriteOutcome::kAnotherWriter:
      return kAnotherWriter;
    case WriteOutcome::kNotHeld:
    case WriteOutcome::kNotHeldInTime:
    case WriteOutcome::kInterrupted:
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
  const std::string said = player(port) + ": " + describe_press(emulator, outcome, name) + "\n";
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
    err << "No supported ROM identified; nothing read.\n" << rows(*polled) << "\n";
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

std::string unexpected_operand(const Invocation& call, std::size_t at) {
  return "corvane-cli " + call.command + ": unexpected operand " + quoted_text(call.operands[at]);
}

// The checks of each command's operands: what is wrong with them, or empty after filling
// in what they give.

std::string no_operands(Invocation& call, const std::ostream& /*err*/) {
  return call.operands.empty() ? std::string() : unexpected_operand(call, 0);
}

std::string write_operands(Invocation& call, const std::ostream& /*err*/) {
  if (call.operands.size() < 2) {
    return "corvane-cli write: " +
           std::string(call.operands.empty() ? "PLAYER and NAME are" : "NAME is") + " missing";
  }
  if (call.operands.size() > 2) return unexpected_operand(call, 2);
  if (!(call.port = parse_player(call.operands[0]))) {
    return "corvane-cli write: players are numbered 1 to 4, as in the window";
  }
  return {};
}

std::string find_operands(Invocation& call, const std::ostream& err) {
  // One to four names; with --save or --compare none.
  const bool words = call.save || call.compare;
  if (call.save && call.compare) return "corvane-cli find: --save and --compare go apart";
  if (words && !call.operands.empty()) {
    return "corvane-cli find: --save and --compare take no NAME, only a FILE";
  }
  if (!words && call.operands.empty()) return "corvane-cli find: NAME is missing";
  if (call.all && !call.compare) return "corvane-cli find: --all goes with --compare";
  if (call.operands.size() > static_cast<std::size_t>(kPlayers)) {
    return "corvane-cli find: at most 4 names, those of players 1 to 4";
  }
  if (call.span && !(call.find.span = parse_span(*call.span).value_or(0))) {
    return "corvane-cli find: --span takes a positive number of bytes, such as 0x4000000 or "
           "64M";
  }
  for (const std::string& name : call.operands) {
    // The first character lies at offset 3 of the stored field.
    if (Emulator::encode_name(name)[3] == 0) return "corvane-cli find: a name may not be empty";
  }
  call.find.names = call.operands;
  call.find.find_base = call.find_base;
  // Only where someone watches the terminal.
  call.find.progress = &err == &std::cerr && stderr_is_terminal();
  return {};
}

std::string setup_operands(Invocation& call, const std::ostream& err) {
  if (call.operands.empty()) return "corvane-cli setup: NAME is missing";
  if (call.operands.size() > static_cast<std::size_t>(kPlayers)) {
    return "corvane-cli setup: at most 4 names, those of players 1 to 4";
  }
  if (call.span && !(call.find.span = parse_span(*call.span).value_or(0))) {
    return "corvane-cli setup: --span takes a positive number of bytes, such as 0x4000000 or "
           "64M";
  }
  for (const std::string& name : call.operands) {
    if (Emulator::encode_name(name)[3] == 0) return "corvane-cli setup: a name may not be empty";
  }
  if (call.emulator && call.emulator->empty()) {
    return "corvane-cli setup: --emulator takes the file name of the emulator's executable";
  }
  call.find.names = call.operands;
  call.find.progress = &err == &std::cerr && stderr_is_terminal();
  return {};
}

// A checked command line with the configuration it names.
struct Run {
  const Invocation& call;
  const Config& config;
  const std::filesystem::path& file;
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
};

// `work` on the emulator the configuration describes; what it throws ends the command with
// its message.
template <typename Work>
int on_emulator(const Run& run, Work work) {
  Emulator emulator(run.config.process_config, run.config.supported_config);
  try {
    return work(emulator);
  } catch (...) {
    // The top of the program: anything that stopped a command is told, in the words the
    // window's status bar would use.
    run.err << "corvane-cli: " << describe_failure(current_failure()) << "\n";
    return 1;
  }
}

int config_command(const Run& run) {
  show_config(run.config, run.file, run.out);
  return report_problems(run.config, run.file, run.err);
}

int status_command(const Run& run) {
  return on_emulator(run,
                     [&](Emulator& emulator) { return show_status(emulator, run.out, run.err); });
}

int write_command(const Run& run) {
  return on_emulator(run, [&](Emulator& emulator) {
    return write_name(emulator, *run.call.port, run.call.operands[1], run.out, run.err);
  });
}

int read_command(const Run& run) {
  return on_emulator(run,
                     [&](Emulator& emulator) { return read_names(emulator, run.out, run.err); });
}

int setup_command(const Run& run) {
  SetupCall setup{run.config.process_config, run.call.find.names, run.call.find.span, std::nullopt,
                  run.call.find.progress};
  // --emulator names another emulator than the file's: nothing of its [process] applies.
  if (run.call.emulator) {
    const auto name = setup.process.find("name");
    if (name == setup.process.end() || name->second != *run.call.emulator) {
      setup.process = {{"name", *run.call.emulator}};
    }
  }
  if (run.call.output) setup.output = utf8_path(*run.call.output);
  try {
    return run_setup(setup, run.in, run.out, run.err);
  } catch (...) {
    run.err << "corvane-cli: " << describe_failure(current_failure()) << "\n";
    return 1;
  }
}

int find_command(const Run& run) {
  const Invocation& call = run.call;
  return on_emulator(run, [&](Emulator& emulator) {
    if (call.save) return save_check_words(emulator, utf8_path(*call.save), run.out, run.err);
    if (call.compare) {
      return compare_check_words(emulator, utf8_path(*call.compare), call.all, run.out, run.err);
    }
    // Without a memory pointer there is nothing to count the tags from: find that first.
    const bool no_base = !emulator.process_config.contains("base");
    return call.find.find_base || no_base ? find_base(emulator, call.find, run.out, run.err)
                                          : find_tags(emulator, call.find, run.out, run.err);
  });
}

struct Command {
  std::string_view name;
  std::vector<std::string_view> forms;  // each a line of the usage, after the name
  std::string_view about;               // the usage's lines beside the name
  std::string (*check)(Invocation& call, const std::ostream& err);
  int (*handler)(const Run& run);
  // Its status tells what happened to the emulator, so output lost at the end leaves it.
  bool status_outlives_output = false;
  bool search_options = false;  // takes --span, --find-base, --save and --compare
  bool setup_options = false;   // takes --span, --emulator and --output; needs no corvane.ini
};

const std::vector<Command>& commands() {
  static const std::vector<Command> table = {
      {"config",
       {"[--config FILE]"},
       "the tables of FILE and its parsed offsets, as JSON; then, on standard error,\n"
       "one line for each problem that status, write or read would meet later: a\n"
       "missing name, base, crc1, crc2 or ROM tags, or an offset that is no number",
       no_operands,
       config_command},
      {"status",
       {"[--config FILE]"},
       "one poll: the two status rows, the module base and the memory base; when\n"
       "several processes have the emulator's name, each of them and which was\n"
       "taken (the search goes by increasing process id and takes the first it can\n"
       "open); when none has it, those whose names differ only in letter case or in\n"
       "a missing or extra \".exe\". Without crc1 or crc2 in [process]: the Emulator\n"
       "row and the bases, then what is missing, with status 11",
       no_operands,
       status_command},
      {"write",
       {"[--config FILE] [--] PLAYER NAME"},
       "one poll, then NAME into the tag entry of PLAYER (1 to 4, as in the\n"
       "window); prints what happened in the window's words, with the name as the\n"
       "game stores it when that differs from NAME",
       write_operands,
       write_command,
       /*status_outlives_output=*/true},
      {"read",
       {"[--config FILE]"},
       "one poll, then the names now in tag entries 16 to 19, one line per player",
       no_operands,
       read_command},
      {"find",
       {"[--config FILE] [--span BYTES] [--find-base] [--] NAME...",
        "[--config FILE] --save WORDS | --compare WORDS [--all]"},
       "the tags offset of the game now loaded, from the names of players 1, 2, ...\n"
       "(one to four) as the game shows them: searches from the memory base up to\n"
       "--span bytes (default 256M; K, M and G count KiB, MiB and GiB) and prints\n"
       "each place, and for one a ROM section to paste. With --find-base, or with\n"
       "no base in [process]: searches all the emulator's writable memory and\n"
       "prints candidates for base, pointers in the data of its executable and\n"
       "every library that point at most --span below a table, as lines to paste\n"
       "(module, base), the likeliest first. --save WORDS with one game loaded,\n"
       "then --compare WORDS with another: pairs of words of the image's data that\n"
       "stay still, are no pointers and differ between the games, the likeliest\n"
       "as crc1 and crc2 to paste, then 20 more (--all: every one). Without crc1\n"
       "and crc2 in [process], NAME... needs only name, base and module, and\n"
       "prints the tags without the section's header. Only reads the emulator",
       find_operands,
       find_command,
       /*status_outlives_output=*/false,
       /*search_options=*/true},
      {"setup",
       {"[--config FILE] [--emulator NAME] [--output FILE] [--span BYTES] [--] NAME..."},
       "a complete corvane.ini for the game now loaded, from the names of players 1,\n"
       "2, ... (one to four) as the game shows them: finds the tag table, the memory\n"
       "pointer (base, and the module it lies in) and the check words (crc1, crc2)\n"
       "that [process] does not hold yet. It asks you, one line each, to restart the\n"
       "emulator and to switch games, and waits for Enter after each. It checks the\n"
       "file as status would, then prints it, or writes it to --output FILE (a new\n"
       "file only). --emulator NAME names the emulator's executable where no\n"
       "corvane.ini does. Only reads the emulator",
       setup_operands,
       setup_command,
       /*status_outlives_output=*/false,
       /*search_options=*/false,
       /*setup_options=*/true},
  };
  return table;
}

const Command* command_named(std::string_view name) {
  for (const Command& command : commands()) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

// The options and operands of `args`, which name a command; nullopt when an option's value
// is missing. Only find takes the search's options; elsewhere they are operands.
std::optional<Invocation> parse_args(const std::vector<std::string>& args) {
  if (args.empty()) return std::nullopt;
  Invocation call;
  call.command = args[0];
  const Command* command = command_named(call.command);
  const bool search_options = command != nullptr && command->search_options;
  const bool setup_options = command != nullptr && command->setup_options;
  bool options_ended = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (!options_ended && args[i] == "--") {
      options_ended = true;
    } else if (!options_ended && args[i] == "--config") {
      if (++i == args.size()) return std::nullopt;
      call.file = args[i];
      call.path = utf8_path(args[i]);
    } else if (!options_ended && (args[i] == "--save" || args[i] == "--compare") &&
               search_options) {
      if (++i == args.size()) return std::nullopt;
      (args[i - 1] == "--save" ? call.save : call.compare) = args[i];
    } else if (!options_ended && args[i] == "--find-base" && search_options) {
      call.find_base = true;
    } else if (!options_ended && args[i] == "--all" && search_options) {
      call.all = true;
    } else if (!options_ended && (args[i] == "--emulator" || args[i] == "--output") &&
               setup_options) {
      if (++i == args.size()) return std::nullopt;
      (args[i - 1] == "--emulator" ? call.emulator : call.output) = args[i];
    } else if (!options_ended && args[i] == "--span" && (search_options || setup_options)) {
      if (++i == args.size()) return std::nullopt;
      call.span = args[i];
    } else {
      call.operands.push_back(args[i]);
    }
  }
  return call;
}

void print_usage(std::ostream& out);

void print_version(std::ostream& out) { out << "corvane-cli " CORVANE_VERSION "\n"; }

// The options that answer alone, without a command or corvane.ini.
struct Answer {
  std::string_view name;
  std::string_view alias;
  void (*print)(std::ostream& out);
};

constexpr Answer kAnswers[] = {{"--help", "-h", print_usage}, {"--version", "-V", print_version}};

// As wide as the longest line of the usage.
constexpr std::size_t kUsageWidth = 86;
constexpr std::size_t kNameColumn = 8;

// `text` in lines of at most kUsageWidth characters, broken at spaces.
std::string wrapped(const std::string& text) {
  std::string lines;
  std::string line;
  std::istringstream words(text);
  for (std::string word; words >> word;) {
    if (!line.empty() && line.size() + 1 + word.size() > kUsageWidth) {
      lines += line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  return lines + line + "\n";
}

// "0 done (...); 1 ...", as the usage lists exit statuses.
std::string listed(std::span<const ExitStatus> statuses) {
  std::string text;
  for (const ExitStatus& status : statuses) {
    text += (text.empty() ? "" : "; ") + std::to_string(status.code) + " " + status.meaning;
  }
  return text;
}

void print_usage(std::ostream& out) {
  // "Usage:" and "or:" as GNU programs write them, so that help2man gives the manual's
  // synopsis one line per form.
  const char* lead = "Usage: corvane-cli ";
  const auto form = [&](std::string_view text) {
    out << lead << text << "\n";
    lead = "   or: corvane-cli ";
  };
  for (const Command& command : commands()) {
    for (const std::string_view operands : command.forms) {
      form(std::string(command.name) + " " + std::string(operands));
    }
  }
  for (const Answer& answer : kAnswers) form(answer.name);
  out << "\n";
  for (const Command& command : commands()) {
    std::istringstream lines{std::string(command.about)};
    std::string line;
    std::getline(lines, line);
    // The names in a column of their own, the text after them lined up.
    std::string name(command.name);
    name.resize(std::max(name.size() + 1, kNameColumn), ' ');
    out << "  " << name << line << "\n";
    while (std::getline(lines, line)) out << "  " << std::string(kNameColumn, ' ') << line << "\n";
  }
  out << "FILE defaults to the corvane.ini that Corvane reads: beside corvane-cli, and on Linux\n"
         "then in $XDG_CONFIG_HOME/corvane (~/.config/corvane) and corvane/ under each folder\n"
         "of $XDG_CONFIG_DIRS (/etc/xdg); when that cannot be used, the message says which file\n"
         "was read, or every place searched and what to do. \"--\" ends the options, so that a\n"
         "NAME may start with \"-\". config prints the file it read.\n"
         "\n"
      << wrapped("exit status: " + listed(kExitStatuses) + ".")
      << wrapped("find: " + listed(kFindExitStatuses) + ".")
      << wrapped("setup: " + listed(kSetupExitStatuses) + ".");
}

// What is wrong with `args` as a command line, or empty; `call` and `command` are set
// when it names a command.
std::string check_command_line(const std::vector<std::string>& args,
                               std::optional<Invocation>& call, const Command*& command,
                               const std::ostream& err) {
  if (args.empty()) return "corvane-cli: a command is missing";
  call = parse_args(args);
  if (!call) {
    // Only an option's missing value, which is always the last argument, gets here.
    return "corvane-cli " + args[0] + ": " + args.back() +
           (args.back() == "--span"       ? " needs a number of bytes"
            : args.back() == "--emulator" ? " needs a NAME"
                                          : " needs a FILE");
  }
  command = command_named(call->command);
  if (!command) return "corvane-cli: unknown command " + quoted_text(call->command);
  return command->check(*call, err);
}

int run_command(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                std::ostream& err) {
  for (const Answer& answer : kAnswers) {
    if (args.size() == 1 && (args[0] == answer.name || args[0] == answer.alias)) {
      answer.print(out);
      return 0;
    }
  }
  std::optional<Invocation> call;
  const Command* command = nullptr;
  // A command line without fault names a command.
  if (const std::string wrong = check_command_line(args, call, command, err);
      !wrong.empty() || command == nullptr) {
    // One line on what is wrong: the whole usage would bury it.
    err << wrong << "\nTry 'corvane-cli --help'.\n";
    return kUsageError;
  }
  // setup finds the emulator's part itself: with --emulator it needs no corvane.ini.
  if (command->setup_options && !call->path && call->emulator && !locate_config(call->file).found) {
    const Config none;
    return command->handler(Run{*call, none, {}, in, out, err});
  }
  const auto config = read_config(*call, err);
  if (!config) {
    if (command->setup_options && !call->emulator) {
      err << "corvane-cli setup: no usable corvane.ini names the emulator: give --emulator "
             "NAME, the file name of its executable.\n";
      return kUsageError;
    }
    return 1;
  }
  return command->handler(Run{*call, config->first, config->second, in, out, err});
}

}  // namespace

std::vector<std::string_view> command_names() {
  std::vector<std::string_view> names;
  for (const Command& command : commands()) names.push_back(command.name);
  return names;
}

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  return run(args, std::cin, out, err);
}

int run(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
        std::ostream& err) {
  const int status = run_command(args, in, out, err);
  // A listing that never arrived (a full disk, a closed pipe) is no success, except where
  // the status tells what happened to the emulator, which the lost line only repeated.
  if (out.flush()) return status;
  err << "corvane-cli: standard output could not be written\n";
  const Command* command = args.empty() ? nullptr : command_named(args[0]);
  return command && command->status_outlives_output ? status : 1;
}

}  // namespace corvane::cli
