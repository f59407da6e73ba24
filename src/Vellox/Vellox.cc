// The process search and the memory operations, written once over the platform layer.
#include "Vellox/Vellox.h"

#include <algorithm>
#include <array>
#include <functional>
#include <span>
#include <vector>

#include "Vellox/image_header.h"
#include "Vellox/name_match.h"
#include "Vellox/name_survey.h"
#include "base/grow_buffer.h"

namespace vellox {

namespace {

// Pins process `id`, whose path read by id was `path`, into `process` with a query handle,
// and keeps it only when the pinned process's path is that very path: the id may have
// passed to another program in between. False, with no handle kept, otherwise.
bool pin(Process& process, ProcessId id, const std::string& path) {
  process.handle = os::OpenProcessById(os::kQueryInformation, id);
  if (!process.handle) return false;
  const std::optional<std::string> pinned = os::QueryProcessImagePath(process.handle);
  if (!pinned || *pinned != path) {
    process.close();
    return false;
  }
  process.name = std::string(executable_file_name(path));
  process.pid = id;
  return true;
}

}  // namespace

VelloxError::VelloxError(const std::string& message)
    : corvane::Failure(corvane::FailureKind::kVelloxError, {message}) {}

void Process::open() {
  // The query handle stays open until the new one exists, so the id cannot pass to
  // another process in between.
  handle = os::OpenProcessAgain(handle, kMemoryAccess);
  if (!handle) throw VelloxError("Unable to open process <" + name + ">");
}

bool Process::is_running() const { return os::ProcessIsRunning(handle); }

std::uint32_t Process::close() {
  os::CloseProcess(handle);
  return get_last_error();
}

std::uint32_t Process::get_last_error() { return os::LastError(); }

std::vector<Address> Process::get_modules() const {
  std::vector<Address> modules;
  // A failed listing leaves it empty, which reads as "no modules".
  os::ListModules(handle, modules);
  std::erase(modules, Address{0});
  if (modules.size() > kModuleSlots) modules.resize(kModuleSlots);
  return modules;
}

std::vector<os::ModuleFile> Process::find_modules(std::string_view module, bool ignore_case) const {
  return os::FindModules(handle, module, ignore_case);
}

std::vector<os::ModuleFile> Process::list_modules() const { return os::ListModuleFiles(handle); }

namespace {

// Reads the image loaded at `module` of `process`.
ImageReader image_at(const os::ProcessHandle& process, Address module) {
  return [&process, module](std::uint64_t offset, void* buffer, std::size_t size) {
    // An image header lies within the image, never past the end of the address space.
    return offset <= os::kMaxAddress - module &&
           os::ReadUpTo(process, module + offset, {static_cast<std::uint8_t*>(buffer), size}) ==
               size;
  };
}

}  // namespace

std::optional<std::size_t> Process::pointer_size(Address module) const {
  return image_pointer_size(image_at(handle, module));
}

std::optional<std::uint64_t> Process::image_size(Address module) const {
  return vellox::image_size(image_at(handle, module));
}

Address Process::get_pointer(Address base, const std::vector<std::int64_t>& offsets,
                             std::size_t pointer_size) const {
  const auto value_at = [&](Address address) {
    std::array<std::uint8_t, 8> bytes{};
    const std::size_t size = pointer_size == 8 ? 8 : 4;
    if (os::ReadUpTo(handle, address, std::span(bytes).first(size)) != size) return Address{0};
    Address value = 0;
    for (std::size_t i = size; i-- > 0;) value = value << 8 | bytes[i];
    return value;
  };
  Address pointer = base;
  Address value = offsets.empty() ? 0 : value_at(base);
  for (const std::int64_t offset : offsets) {
    pointer = value + static_cast<Address>(offset);
    value = value_at(pointer);
  }
  return pointer;
}

std::uint32_t Process::read(Address address) const {
  std::array<std::uint8_t, 4> bytes{};
  if (os::ReadUpTo(handle, address, bytes) != bytes.size()) return 0;
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

std::vector<std::uint8_t> Process::readByte(Address address, std::size_t length) const {
  // Runs of readable bytes at once, which is the usual case and one call; a byte that
  // cannot be read is left out and the next one tried, as single-byte reads would.
  std::vector<std::uint8_t> result(length);
  std::size_t kept = 0;
  for (std::size_t x = 0; x < length; ++x) {
    const std::size_t got =
        os::ReadUpTo(handle, address + x, std::span(result).subspan(kept, length - x));
    kept += got;
    x += got;
  }
  result.resize(kept);
  return result;
}

bool Process::is_writable(Address address, std::size_t size) const {
  return os::IsMemoryWritable(handle, address, size);
}

bool Process::writeByte(Address address, const std::vector<std::uint8_t>& bytes) const {
  // Runs at once; a byte that cannot be written is skipped and the next one tried, as
  // single-byte writes would. Failures are not reported.
  for (std::size_t x = 0; x < bytes.size(); ++x) {
    x += os::WriteUpTo(handle, address + x, std::span(bytes).subspan(x));
  }
  return true;
}

std::vector<ProcessId> Vellox::enumerate_processes(const EnumProcessesFn& enum_processes) {
  // The room doubles from 32 ids while the listing fills it: a full array may have cut
  // the list short. The array's byte size must fit the platform's 32-bit count.
  constexpr std::size_t kMaxIds = std::size_t{1} << 29;
  const auto list = [&](ProcessId* room, std::size_t size) { return enum_processes({room, size}); };
  std::vector<ProcessId> ids;
  if (!corvane::fill_growing(ids, 32, kMaxIds, list)) throw VelloxError("Unable to list processes");
  // The slots the listing left unfilled were zero.
  ids.push_back(0);
  sort_unique(ids);
  return ids;
}

Process& Vellox::get_process_by_name(std::string_view process_name) {
  const NameMatch matches(process_name);
  process.name = matches.search_name();
  unchecked.clear();

  std::string path;  // reused for every candidate
  const std::vector<ProcessId> ids = list_processes_once();
  for (auto next = ids.begin(); next != ids.end(); ++next) {
    const ProcessId id = *next;
    // Names are read without holding the candidate: nearly all are not the emulator, and
    // pinning each would take three calls where one does. A path that cannot be read in
    // full is skipped: its cut end could seem to be a name.
    if (!os::QueryProcessImagePathById(id, path)) {
      unchecked.push_back(id);
      continue;
    }
    if (!matches(executable_file_name(path))) continue;
    if (pin(process, id, path)) {
      unchecked.insert(unchecked.end(), next, ids.end());
      return process;
    }
    unchecked.push_back(id);  // gone, refused, or another program by now
  }
  throw VelloxError("Process \"" + matches.search_name() + "\" not found!");
}

Process& Vellox::get_process_by_name(const NameSurvey& survey) {
  process.name = survey.search_name;
  // The survey ruled out every other process by its name.
  unchecked.clear();
  for (const SurveyedProcess& match : survey.matches) unchecked.push_back(match.pid);
  for (const Candidate& candidate : survey.candidates) {
    if (pin(process, candidate.pid, candidate.path)) return process;
  }
  throw VelloxError("Process \"" + survey.search_name + "\" not found!");
}

}  // namespace vellox
