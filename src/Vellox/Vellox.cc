// The process search and the memory operations, written once over the platform layer.
#include "Vellox/Vellox.h"

#include <algorithm>
#include <array>
#include <limits>

#include "config/text_decode.h"

namespace vellox {

namespace {

constexpr os::AccessRights kMemoryAccess = os::PROCESS_QUERY_INFORMATION |
                                           os::PROCESS_VM_OPERATION | os::PROCESS_VM_READ |
                                           os::PROCESS_VM_WRITE;

// The characters after the last "\" or "/" of `path`.
std::string_view file_name_part(std::string_view path) {
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

VelloxError::VelloxError(const std::string& message) : corvane::Failure("VelloxError", {message}) {}

void Process::open() {
  const bool valid_id = pid >= 0 && pid <= std::numeric_limits<ProcessId>::max();
  handle = valid_id ? os::OpenProcess(kMemoryAccess, true, static_cast<ProcessId>(pid))
                    : os::ProcessHandle();
  if (!handle) throw VelloxError("Unable to open process <" + name + ">");
}

std::uint32_t Process::close() {
  os::CloseHandle(handle);
  return get_last_error();
}

std::uint32_t Process::get_last_error() { return os::GetLastError(); }

std::vector<Address> Process::get_modules() const {
  std::array<Address, os::MAX_PATH> modules{};
  std::uint32_t bytes_needed = 0;
  // A failed listing leaves the array zero, which reads as "no modules".
  os::EnumProcessModules(handle, modules.data(), sizeof(modules), &bytes_needed);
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
  if (!os::ReadProcessMemory(handle, address, bytes.data(), bytes.size())) return 0;
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

std::vector<std::uint8_t> Process::readByte(Address address, std::size_t length) const {
  std::vector<std::uint8_t> result;
  result.reserve(length);
  for (std::size_t x = 0; x < length; ++x) {
    std::uint8_t byte = 0;
    if (os::ReadProcessMemory(handle, address + x, &byte, 1)) result.push_back(byte);
  }
  return result;
}

bool Process::writeByte(Address address, const std::vector<std::uint8_t>& bytes) const {
  for (std::size_t x = 0; x < bytes.size(); ++x) {
    os::WriteProcessMemory(handle, address + x, &bytes[x], 1);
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
      std::sort(ids.begin(), ids.end());
      ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
      return ids;
    }
    if (bytes > kMaxBytes / 2) throw VelloxError("Unable to list processes");
  }
}

Process& Vellox::get_process_by_name(std::string_view process_name) {
  const bool has_exe = process_name.ends_with(".exe");
  const std::string search_name =
      has_exe ? std::string(process_name) : std::string(process_name) + ".exe";
  // Linux executables rarely carry ".exe"; a name configured without it matches bare too.
  const bool match_bare = os::kMatchesBareNames && !has_exe;
  process.name = search_name;

  for (const ProcessId id : enumerate_processes()) {
    process.handle = os::OpenProcess(os::PROCESS_QUERY_INFORMATION, false, id);
    if (!process.handle) continue;  // gone, id 0, or refused
    std::array<char, os::MAX_PATH> path{};
    const std::uint32_t length =
        os::GetProcessImageFileNameA(process.handle, path.data(), path.size());
    if (length == 0) {
      process.close();
      continue;
    }
    const std::string_view file_name = file_name_part(
        std::string_view(path.data(), std::min<std::size_t>(length, path.size() - 1)));
    // A name that is not UTF-8 cannot equal a configured one; skip it rather than end
    // the search.
    if (corvane::is_valid_utf8(file_name) &&
        (file_name == search_name || (match_bare && file_name == process_name))) {
      process.name = std::string(file_name);
      process.pid = id;
      return process;
    }
    process.close();
  }
  throw VelloxError("Process \"" + search_name + "\" not found!");
}

}  // namespace vellox
