// Finds a process by its executable's file name, opens it for memory access, lists its
// modules and reads and writes its memory byte by byte.
#ifndef CORVANE_VELLOX_VELLOX_H_
#define CORVANE_VELLOX_VELLOX_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Vellox/platform.h"
#include "base/failure.h"

namespace vellox {

using os::Address;
using os::ProcessId;

// The module's error: kind "VelloxError" with one argument, the message text.
class VelloxError : public corvane::Failure {
 public:
  explicit VelloxError(const std::string& message);
};

// A process found by name. Owns its handle: closed when replaced, by close(), or when the
// record is destroyed. Move-only.
class Process {
 public:
  std::string name;                         // executable file name that matched
  std::int64_t pid = -1;                    // -1 until found
  os::ProcessHandle handle;                 // empty: none
  std::optional<os::ErrorCode> error_code;  // left empty by the operations below

  // The rights open() asks for. kSynchronize lets the handle tell whether the process
  // still runs.
  static constexpr os::AccessRights kMemoryAccess =
      os::kQueryInformation | os::kVmOperation | os::kVmRead | os::kVmWrite | os::kSynchronize;

  // Replaces `handle`, the query handle left by the search, with one that may query,
  // read, write and wait for the very process that handle refers to; it is never opened
  // again by id, so a later process that took the id is never reached. Throws VelloxError
  // "Unable to open process <name>" when there is no handle, the process has exited or it
  // refuses; the old handle is closed either way. The new handle is not inheritable.
  void open();

  // True while the process the handle refers to has not exited (a zombie has). Asks
  // through the handle, never by id; false without a handle.
  bool is_running() const;

  // Releases `handle`; returns get_last_error() taken right after.
  std::uint32_t close();

  static std::uint32_t get_last_error();

  // Load addresses of the process's modules, the executable's first, at most kModuleSlots
  // of them (the room of the platform's array); empty when the listing fails (no read
  // right, process gone).
  std::vector<Address> get_modules() const;
  static constexpr std::size_t kModuleSlots = 260;

  // The loaded modules (libraries, or the executable) that `module` names: a file name, or
  // the end of a path at a folder boundary ("b/libcore.so"), letter case counting unless
  // `ignore_case`; when none is named so, those named by it and a version suffix (a soname
  // such as "libcore.so.2" names the "libcore.so.2.0.1" it links to). Empty when none is
  // loaded or the modules cannot be listed.
  std::vector<os::ModuleFile> find_modules(std::string_view module, bool ignore_case = false) const;

  // Every loaded module (the executable and each library), each file once at its load
  // address, as os::ListModuleFiles gives them. Empty when they cannot be listed.
  std::vector<os::ModuleFile> list_modules() const;

  // Bytes of a pointer of the image loaded at `module`, from its ELF or PE header: 4 or 8;
  // nullopt when the header cannot be read or is neither.
  std::optional<std::size_t> pointer_size(Address module) const;

  // Bytes that the image loaded at `module` spans, from its PE header (SizeOfImage);
  // nullopt for an ELF image and when the header cannot be read.
  std::optional<std::uint64_t> image_size(Address module) const;

  // With no offsets, `base`. Otherwise follows the chain: value = read(base); for each
  // offset, pointer = value + offset, value = read(pointer); returns the last pointer. Each
  // value is read as `pointer_size` bytes (4 or 8: the process's own pointer width); one
  // that cannot be read in full is 0.
  Address get_pointer(Address base, const std::vector<std::int64_t>& offsets = {},
                      std::size_t pointer_size = 4) const;

  // The little-endian 32-bit value at `address`; 0 when the read fails.
  std::uint32_t read(Address address) const;

  // Reads `length` single bytes from `address` on; a byte whose read fails is left out,
  // so the result is shorter (empty when every read failed).
  std::vector<std::uint8_t> readByte(Address address, std::size_t length = 1) const;

  // True when all `size` bytes from `address` on lie in memory that the process itself may
  // write; asks only, changes no protection. False without a handle.
  bool is_writable(Address address, std::size_t size) const;

  // Writes `bytes` one byte per platform call from `address` on. Failed writes are not
  // reported: always returns true.
  bool writeByte(Address address, const std::vector<std::uint8_t>& bytes) const;
};

struct NameSurvey;  // name_survey.h

// The platform's process listing, replaceable in tests: os::ListProcessIds's contract.
using EnumProcessesFn = std::function<std::optional<std::size_t>(std::span<ProcessId>)>;

class Vellox {
 public:
  Process process;
  // Set by get_process_by_name: the ids of its listing that it could not rule out, in
  // listing order. Those whose executable it could not name (refused, or no executable),
  // and, when it found a match, that match and every id after it, which it never looked
  // at; after a search that went by a survey, the survey's matches. Empty when the
  // processes could not be listed. Enough for find_refused to explain a failed attach
  // without naming every process again (see refusal.h).
  std::vector<ProcessId> unchecked;

  // Distinct ids of running processes, in increasing order. Asks for 32 ids, doubling
  // the room while the listing fills it completely. Includes 0, what the room the
  // listing left unfilled holds. Throws VelloxError when the listing fails.
  static std::vector<ProcessId> enumerate_processes(
      const EnumProcessesFn& enum_processes = os::ListProcessIds);

  // Searches for a process whose executable's file name is `process_name`, with ".exe"
  // appended when missing (on Linux the bare name matches too). The file name is what
  // follows the platform's last folder separator in the executable's whole path. The
  // first match wins. Returns `process` filled with the matching name, the id and a
  // query-only handle, which open() needs. The processes are listed once. Each
  // candidate's path is read by id without a handle; only a match is opened, and it is
  // taken only when its path, read again through that handle, is the very path that
  // matched (else the id passed to another program in between, and the search goes on).
  // Candidates that cannot be named in full or decoded as UTF-8 are skipped. Throws
  // VelloxError "Process "<name>" not found!".
  Process& get_process_by_name(std::string_view process_name);

  // The same search over `survey`, made just before for the same name, which has named
  // every process already: its candidates are pinned and checked in their order as above,
  // and no process is named again. For a caller that surveys anyway (corvane-cli status).
  Process& get_process_by_name(const NameSurvey& survey);
};

}  // namespace vellox

#endif  // CORVANE_VELLOX_VELLOX_H_
