#include "mupen64plus.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/unique_fd.h"
#include "child_process.h"
#include "private_home.h"

namespace corvane::testing {
namespace {

constexpr std::size_t kNameBytes = 20;

struct Mapping {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};

// The readable and writable mappings of `pid`: where an emulator keeps its machine.
std::vector<Mapping> writable_mappings(int pid) {
  std::vector<Mapping> mappings;
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  while (std::getline(maps, line)) {
    std::istringstream fields(line);
    std::string range;
    std::string perms;
    fields >> range >> perms;
    if (perms.size() < 2 || perms[0] != 'r' || perms[1] != 'w') continue;
    const std::size_t dash = range.find('-');
    mappings.push_back({std::stoull(range.substr(0, dash), nullptr, 16),
                        std::stoull(range.substr(dash + 1), nullptr, 16)});
  }
  return mappings;
}

// Mupen64Plus keeps RDRAM (8 MiB at most) near the start of a 512 MiB mapping that is
// mostly never touched; reading all of it on each poll only costs time.
constexpr std::uint64_t kScanPerMapping = std::uint64_t{64} << 20;

// True when the first kScanPerMapping bytes of a writable mapping of `pid` hold `bytes`.
// Reads in chunks that overlap by the needle's length, so a match across two chunks is
// found too.
bool memory_holds(int pid, std::string_view bytes) {
  const UniqueFd mem(::open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY));
  if (!mem) return false;
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  std::vector<char> buffer(kChunk + bytes.size());
  for (const Mapping& mapping : writable_mappings(pid)) {
    const std::uint64_t scan_end = std::min(mapping.end, mapping.start + kScanPerMapping);
    for (std::uint64_t at = mapping.start; at < scan_end; at += kChunk) {
      const std::size_t want =
          static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), scan_end - at));
      const ssize_t got = ::pread(mem.get(), buffer.data(), want, static_cast<off_t>(at));
      if (got <= 0) break;  // a mapping the kernel will not read (e.g. [vvar])
      const auto read_end = buffer.begin() + got;
      if (std::search(buffer.begin(), read_end, bytes.begin(), bytes.end()) != read_end)
        return true;
    }
  }
  return false;
}

}  // namespace

std::string mupen64plus_missing() {
  if (::access(kMupen64PlusProgram, X_OK) != 0) {
    return std::string(kMupen64PlusProgram) +
           " is not installed (Debian's package mupen64plus-ui-console).";
  }
  return "";
}

std::string n64_stored_name(std::string_view name) {
  std::string field(name.substr(0, kNameBytes));
  field.resize(kNameBytes, '\0');
  for (std::size_t word = 0; word < kNameBytes; word += 4) {
    std::reverse(field.begin() + static_cast<std::ptrdiff_t>(word),
                 field.begin() + static_cast<std::ptrdiff_t>(word + 4));
  }
  return field;
}

Mupen64Plus::Mupen64Plus(std::filesystem::path folder, std::string program_name)
    : folder_(std::move(folder)), program_name_(std::move(program_name)) {}

Mupen64Plus::~Mupen64Plus() = default;

void Mupen64Plus::start(const std::filesystem::path& rom) {
  stop();
  std::filesystem::create_directories(folder_ / "mupen-config");
  std::filesystem::create_directories(folder_ / "mupen-data");
  std::filesystem::path program = kMupen64PlusProgram;
  if (!program_name_.empty()) {
    program = folder_ / program_name_;
    std::filesystem::copy_file(kMupen64PlusProgram, program,
                               std::filesystem::copy_options::skip_existing);
  }
  std::vector<std::string> env = private_home_env(folder_);
  // Saves and caches go below XDG_DATA_HOME and XDG_CACHE_HOME (else below HOME); the
  // dummy SDL drivers need no display or sound device.
  set_env(env, "XDG_DATA_HOME=" + (folder_ / "data-home").string());
  set_env(env, "XDG_CACHE_HOME=" + (folder_ / "cache-home").string());
  set_env(env, "SDL_VIDEODRIVER=dummy");
  set_env(env, "SDL_AUDIODRIVER=dummy");
  set_env(env, "DISPLAY=");
  set_env(env, "WAYLAND_DISPLAY=");
  ChildOptions options;
  options.env = env;
  options.out = folder_ / "mupen64plus.out";
  options.err = folder_ / "mupen64plus.err";
  // --nospeedlimit lets it boot at once; the default RSP plugin (high-level) serves.
  process_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{program.string(), "--nospeedlimit", "--noosd", "--nosaveoptions",
                               "--configdir", (folder_ / "mupen-config").string(), "--datadir",
                               (folder_ / "mupen-data").string(), "--gfx", "dummy", "--audio",
                               "dummy", "--input", "dummy", rom.string()},
      options);
}

void Mupen64Plus::stop() {
  if (!process_) return;
  process_->kill();
  process_->wait_for_exit(std::chrono::seconds(10));
  process_.reset();
}

bool Mupen64Plus::running() const { return process_ && process_->running(); }

int Mupen64Plus::pid() const { return process_ ? process_->pid() : -1; }

std::string Mupen64Plus::log() const {
  return read_file(folder_ / "mupen64plus.out") + read_file(folder_ / "mupen64plus.err");
}

bool Mupen64Plus::wait_for_bytes(std::string_view bytes, std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (running()) {
    if (memory_holds(pid(), bytes)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

}  // namespace corvane::testing
