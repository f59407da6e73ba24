#include "standin.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "base/utf8.h"
#include "child_process.h"
#include "standin_control.h"
#include "temp_dir.h"

namespace corvane::testing {

namespace {

constexpr std::chrono::seconds kStartTimeout{5};

std::string hex(std::uint64_t value) {
  char text[19];
  std::snprintf(text, sizeof(text), "0x%" PRIx64, value);
  return text;
}

// The number after "<key> = " on a line of `ini`; 0 when absent.
std::uint64_t ini_number(const std::string& ini, const std::string& key) {
  const std::size_t at = ini.find("\n" + key + " = ");
  return at == std::string::npos ? 0 : std::stoull(ini.substr(at + key.size() + 4), nullptr, 16);
}

// A path from UTF-8 text (utf8_text is the way back). A plain std::string would be taken
// in another encoding on Windows, so a name beyond ASCII would reach the file system garbled.
std::filesystem::path utf8_path(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// The libraries that `program` may load from its own folder, as named there: a Windows
// stand-in's (run by Wine on Linux too) or a Linux one's, whose versioned library is a
// file and two links to it.
std::vector<std::string> library_file_names(const std::filesystem::path& program) {
  if (program.extension() == ".exe") {
    return {"quorrix-core.dll", "quorrix-machine.dll", "quorrix-decoy.dll"};
  }
  return {"libquorrix-core.so", "libquorrix-machine.so.1.0.0", "libquorrix-machine.so.1",
          "libquorrix-machine.so", "libquorrix-decoy.so"};
}

}  // namespace

const char* to_string(PageAfter page) {
  // As the stand-in's --page-after takes them.
  constexpr const char* kNames[] = {"unmapped", "noaccess", "readonly",
                                    "reserved", "guard",    "readwrite"};
  return kNames[static_cast<int>(page)];
}

Standin::Standin(StandinOptions options) : options_(std::move(options)) {
  std::filesystem::path program =
      utf8_path(options_.program.empty() ? CORVANE_STANDIN_PATH : options_.program);
  if (!options_.program_name.empty()) {
    program_dir_ = std::make_unique<TempDir>();
    const std::filesystem::path dir = program_dir_->path() / utf8_path(options_.program_dir);
    std::filesystem::create_directories(dir);
    const std::filesystem::path copy =
        dir / utf8_path(standin_control::executable_file_name(options_.program_name));
    std::filesystem::copy_file(program, copy);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add);
    // It loads its libraries from its own folder; links stay links, so that the copy maps
    // the versioned file as the original does.
    for (const std::string& library : library_file_names(program)) {
      const std::filesystem::path original = program.parent_path() / library;
      if (std::filesystem::is_symlink(original) || std::filesystem::exists(original)) {
        std::filesystem::copy(original, dir / library,
                              std::filesystem::copy_options::copy_symlinks);
      }
    }
    program = copy;
  }

  const char* pointer = options_.memory_pointer == MemoryPointer::kZero        ? "zero"
                        : options_.memory_pointer == MemoryPointer::kPageAfter ? "after"
                                                                               : "memory";
  std::vector<std::string> args = options_.launcher;
  const std::vector<std::string> own_args = {utf8_text(program),
                                             "--crc1",
                                             hex(options_.crc1),
                                             "--crc2",
                                             hex(options_.crc2),
                                             "--other-crc1",
                                             hex(options_.other_crc1),
                                             "--other-crc2",
                                             hex(options_.other_crc2),
                                             "--tags",
                                             hex(options_.tags),
                                             "--rom-name",
                                             options_.rom_name,
                                             "--memory-pointer",
                                             pointer,
                                             "--fill",
                                             hex(options_.fill)};
  args.insert(args.end(), own_args.begin(), own_args.end());
  // Only when they differ from the stand-in's defaults: its realistic layout (in
  // extra_args) refuses both.
  if (options_.page_after != PageAfter::kUnmapped) {
    args.insert(args.end(), {"--page-after", to_string(options_.page_after)});
  }
  if (options_.data_in_library) args.insert(args.end(), {"--data-in", "library"});
  args.insert(args.end(), options_.extra_args.begin(), options_.extra_args.end());
  child_ = std::make_unique<ChildProcess>(
      args, ChildOptions{.env = options_.env, .capture_output = true, .pipe_input = true});
  pid_ = child_->pid();
  if (!read_until([this] { return ready_; },
                  std::chrono::steady_clock::now() + options_.start_timeout)) {
    stop();
    throw std::runtime_error("stand-in did not get ready; it printed:\n" + ini_text_);
  }
}

Standin::~Standin() { stop(); }

std::string Standin::rom_id() const {
  // Its ROM section, which names the game it started with (--game in extra_args too).
  const std::size_t at = ini_text_.find("\n[");
  return at == std::string::npos ? std::string() : ini_text_.substr(at + 2, 17);
}

std::string Standin::switch_rom() {
  loaded_rom_.clear();
  // The Windows stand-in under Wine cannot read a pipe of a Linux parent (it cannot peek
  // at it), so it cannot be asked; SIGUSR1 is Wine's own signal.
  if (!options_.launcher.empty()) {
    throw std::runtime_error("stand-in: no ROM switch through a launcher");
  }
  if (!child_ || !standin_control::request_rom_switch(*child_)) {
    throw std::runtime_error("stand-in: not running");
  }
  if (!read_until([this] { return !loaded_rom_.empty(); },
                  std::chrono::steady_clock::now() + kStartTimeout)) {
    throw std::runtime_error("stand-in did not report the ROM switch");
  }
  return loaded_rom_;
}

bool Standin::drop_page_after() {
  dropped_.clear();
  if (!options_.launcher.empty() || !child_ || !standin_control::request_page_drop(*child_)) {
    return false;
  }
  return read_until([this] { return !dropped_.empty(); },
                    std::chrono::steady_clock::now() + kStartTimeout) &&
         dropped_ == "yes";
}

long long Standin::longest_pause_us() {
  pause_us_ = -1;
  if (!options_.launcher.empty() || !child_ || !standin_control::request_pause_report(*child_)) {
    return -1;
  }
  read_until([this] { return pause_us_ >= 0; }, std::chrono::steady_clock::now() + kStartTimeout);
  return pause_us_;
}

bool Standin::execute_again() {
  if (!options_.launcher.empty() || !child_) return false;
  // The new image prints its configuration and its "# ready" line again.
  ready_ = false;
  ini_text_.clear();
  return standin_control::request_execute_again(*child_) &&
         read_until([this] { return ready_; }, std::chrono::steady_clock::now() + kStartTimeout);
}

std::vector<std::uint8_t> Standin::read_memory(std::uint64_t address, std::size_t size) const {
  return standin_control::read_memory(pid_, address, size);
}

bool Standin::write_memory(std::uint64_t address, const std::vector<std::uint8_t>& bytes) const {
  return standin_control::write_memory(pid_, address, bytes);
}

bool Standin::wait_for_tag(int index, const std::string& name, std::chrono::milliseconds timeout) {
  return read_until(
      [&] {
        const auto it = tags_.find(index);
        return (it == tags_.end() ? std::string() : it->second) == name;
      },
      std::chrono::steady_clock::now() + timeout);
}

void Standin::kill_only() {
  if (child_) child_->kill();
}

void Standin::stop() { child_.reset(); }

bool Standin::running() const { return child_ && child_->running(); }

template <typename Done>
bool Standin::read_until(Done done, std::chrono::steady_clock::time_point deadline) {
  while (!done()) {
    if (!child_) return false;
    const OutputLine line = child_->read_line(deadline);
    if (line.status != OutputLine::Status::kLine) return false;
    take_line(line.text);
  }
  return true;
}

void Standin::take_line(const std::string& line) {
  // The old image's last word; the configuration that follows is the new image's.
  if (line == "# exec") {
    ini_text_.clear();
    return;
  }
  if (!ready_) {
    int pid = 0;
    if (std::sscanf(line.c_str(),
                    "# ready pid=%d module=0x%" SCNx64 " memory=0x%" SCNx64 " pointer=%zu", &pid,
                    &module_base_, &memory_base_, &pointer_size_) == 4) {
      base_offset_ = ini_number(ini_text_, "base");
      crc1_offset_ = ini_number(ini_text_, "crc1");
      crc2_offset_ = ini_number(ini_text_, "crc2");
      ready_ = pid == pid_ || !options_.launcher.empty();
    } else {
      ini_text_ += line + "\n";
    }
    return;
  }
  char rom[18] = {};
  if (std::sscanf(line.c_str(), "# rom %17s", rom) == 1) {
    loaded_rom_ = rom;
    return;
  }
  long long pause = 0;
  if (std::sscanf(line.c_str(), "# pause %lld", &pause) == 1) {
    pause_us_ = pause;
    return;
  }
  char dropped[4] = {};
  if (std::sscanf(line.c_str(), "# dropped %3s", dropped) == 1) {
    dropped_ = dropped;
    return;
  }
  // tag <index>: "<name>"
  int index = 0;
  int name_start = 0;
  if (std::sscanf(line.c_str(), "tag %d: \"%n", &index, &name_start) == 1 && name_start > 0 &&
      line.size() >= static_cast<std::size_t>(name_start) + 1 && line.back() == '"') {
    tags_[index] = line.substr(name_start, line.size() - name_start - 1);
  }
}

}  // namespace corvane::testing
