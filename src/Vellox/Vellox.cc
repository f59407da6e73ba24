// The process search and the memory operations, written once over the platform layer.
#include "Vellox/Vellox.h"

#include <algorithm>
#include <array>
#include <functional>
#include <limits>

#include "base/utf8.h"

namespace vellox {

namespace {

// kSynchronize lets the handle tell whether the process still runs.
constexpr os::AccessRights kMemoryAccess =
    os::kQueryInformation | os::kVmOperation | os::kVmRead | os::kVmWrite | os::kSynchronize;

// The characters after the platform's last folder separator in `path`.
std::string_view file_name_part(std::string_view path) {
  const std::size_t slash = path.find_last_of(os::kPathSeparators);
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Which executable file names a configured name stands for.
class NameMatch {
 public:
  explicit NameMatch(std::string_view configured)
      : configured_(configured),
        has_exe_(configured.ends_with(".exe")),
        search_name_(has_exe_ ? configured_ : configured_ + ".exe") {}

  const std::string& search_name() const { return search_name_; }

  bool operator()(std::string_view file_name) const {
    // A name that is not UTF-8 cannot equal a configured one.
    if (!corvane::is_valid_utf8(file_name)) return false;
    // Linux executables rarely carry ".exe"; a name configured without it matches bare too.
    return file_name == search_name_ ||
           (os::kMatchesBareNames && !has_exe_ && file_name == configured_);
  }

 private:
  std::string configured_;
  bool has_exe_;
  std::string search_name_;
};

// EnumProcesses over one listing of the processes: the first call lists them all, the
// calls with more room copy from that listing instead of listing them again.
class ListedOnce {
 public:
  bool operator()(ProcessId* ids, std::uint32_t bytes, std::uint32_t* bytes_returned) {
    if (!listed_) {
      if (!os::ListAllProcessIds(all_)) return false;
      listed_ = true;
    }
    const std::size_t count = std::min<std::size_t>(bytes / sizeof(ProcessId), all_.size());
    std::copy_n(all_.begin(), count, ids);
    *bytes_returned = static_cast<std::uint32_t>(count * sizeof(ProcessId));
    return true;
  }

 private:
  std::vector<ProcessId> all_;
  bool listed_ = false;
};

// The ids of one listing, as enumerate_processes gives them.
std::vector<ProcessId> list_once() {
  ListedOnce listing;
  return Vellox::enumerate_processes(std::ref(listing));
}

}  // namespace

VelloxError::VelloxError(const std::string& message) : corvane::Failure("VelloxError", {message}) {}

void Process::open() {
  // The query handle stays open until the new one exists, so the id cannot pass to
  // another process in between.
  handle = os::OpenProcessAgain(handle, kMemoryAccess, true);
  if (!handle) throw VelloxError("Unable to open process <" + name + ">");
}

bool Process::is_running() const { return os::ProcessIsRunning(handle); }

std::uint32_t Process::close() {
  os::CloseProcess(handle);
  return get_last_error();
}

std::uint32_t Process::get_last_error() { return os::LastError(); }

std::vector<Address> Process::get_modules() const {
  std::array<Address, os::kMaxPath> modules{};
  std::uint32_t bytes_needed = 0;
  // A failed listing leaves the array zero, which reads as "no modules".
  os::ListModules(handle, modules.data(), sizeof(modules), &bytes_needed);
  std::vector<Address> result;
  std::copy_if(modules.begin(), modules.end(), std::back_inserter(result),
               [](Address module) { return module != 0; });
  return result;
}

Address Process::get_pointer(Address base, const std::vector<std::int64_t>& offsets) const {
  Address pointer = base;
  Address value = offsets.empty() ? 0 : read(base);
  for (const std::int64_t offset : offsets) {
    pointer = value + static_cast<Address>(offset);
    value = read(pointer);
  }
  return pointer;
}

std::uint32_t Process::read(Address address) const {
  std::array<std::uint8_t, 4> bytes{};
  if (!os::ReadMemory(handle, address, bytes.data(), bytes.size())) return 0;
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

std::vector<std::uint8_t> Process::readByte(Address address, std::size_t length) const {
  std::vector<std::uint8_t> result;
  result.reserve(length);
  for (std::size_t x = 0; x < length; ++x) {
    std::uint8_t byte = 0;
    if (os::ReadMemory(handle, address + x, &byte, 1)) result.push_back(byte);
  }
  return result;
}

bool Process::is_writable(Address address, std::size_t size) const {
  return os::IsMemoryWritable(handle, address, size);
}

bool Process::writeByte(Address address, const std::vector<std::uint8_t>& bytes) const {
  for (std::size_t x = 0; x < bytes.size(); ++x) {
    os::WriteMemory(handle, address + x, &bytes[x], 1);
  }
  return true;
}

std::vector<ProcessId> Vellox::enumerate_processes(const EnumProcessesFn& enum_processes) {
  constexpr std::uint32_t kMaxBytes = std::numeric_limits<std::uint32_t>::max();
  for (std::uint32_t capacity = 32;; capacity *= 2) {
    std::vector<ProcessId> ids(capacity, 0);
    const auto bytes = static_cast<std::uint32_t>(capacity * sizeof(ProcessId));
    std::uint32_t bytes_returned = 0;
    if (!enum_processes(ids.data(), bytes, &bytes_returned)) {
      throw VelloxError("Unable to list processes");
    }
    // A full array may have cut the list short: ask again with twice the room. The
    // unfilled slots stay zero, so 0 is among the ids whenever the array was not full.
    if (bytes_returned < bytes) {
      // Linux lists in order already; sorting again would cost as much as the listing.
      if (!std::is_sorted(ids.begin(), ids.end())) std::sort(ids.begin(), ids.end());
      ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
      return ids;
    }
    if (bytes > kMaxBytes / 2) throw VelloxError("Unable to list processes");
  }
}

Process& Vellox::get_process_by_name(std::string_view process_name) {
  const NameMatch matches(process_name);
  process.name = matches.search_name();
  unchecked.clear();

  std::string path;  // reused for every candidate
  const std::vector<ProcessId> ids = list_once();
  for (auto next = ids.begin(); next != ids.end(); ++next) {
    const ProcessId id = *next;
    // Names are read without holding the candidate: nearly all are not the emulator, and
    // pinning each would take three calls where one does. A path that cannot be read in
    // full is skipped: its cut end could seem to be a name.
    if (!os::QueryProcessImagePathById(id, path)) {
      unchecked.push_back(id);
      continue;
    }
    if (!matches(file_name_part(path))) continue;
    // Pin the match, then make sure the pinned process is the one whose name matched: the
    // id may have passed to another program in between.
    process.handle = os::OpenProcessById(os::kQueryInformation, false, id);
    if (process.handle) {
      const std::optional<std::string> pinned = os::QueryProcessImagePath(process.handle);
      if (pinned && *pinned == path) {
        process.name = std::string(file_name_part(path));
        process.pid = id;
        unchecked.insert(unchecked.end(), next, ids.end());
        return process;
      }
      process.close();
    }
    unchecked.push_back(id);  // gone, refused, or another program by now
  }
  throw VelloxError("Process \"" + matches.search_name() + "\" not found!");
}

std::vector<RefusedProcess> Vellox::find_refused(std::string_view process_name) {
  try {
    return find_refused(process_name, list_once());
  } catch (const VelloxError&) {
    return {};
  }
}

std::vector<RefusedProcess> Vellox::find_refused(std::string_view process_name,
                                                 const std::vector<ProcessId>& ids) {
  const NameMatch matches(process_name);
  std::vector<RefusedProcess> refused;
  for (const ProcessId id : ids) {
    const std::optional<std::string> file_name = os::GuessProcessFileName(id);
    if (!file_name || !matches(*file_name)) continue;
    // Released at once: this only asks whether access would be granted.
    if (os::OpenProcessById(kMemoryAccess, false, id)) continue;
    const os::ErrorCode error = os::LastError();
    refused.push_back({id, *file_name, os::ProcessOwner(id), os::DescribeError(error)});
  }
  return refused;
}

std::vector<std::string> Vellox::access_hints() { return os::MemoryAccessHints(); }

}  // namespace vellox
