/*
 * Starts a program on Windows with chosen standard streams and environment, then reads its output,
 * feeds its input and collects its exit status. The constructor quotes the command line, opens the
 * child's three stream ends and lets only those be inherited; its own copies close when it
 * returns, which is what later lets the output pipe report its end. After that, read_more polls
 * the output pipe into pending_, while write_input and close_input work on the input pipe. The
 * process handle is kept until wait_for_exit has stored the status, and later calls answer from
 * that.
 */
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cwctype>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "base/unique_handle_win.h"
#include "child_process.h"

namespace corvane::testing {

namespace {

using Handle = UniqueHandle;

// The attribute list that limits which handles the child inherits.
class AttributeList {
 public:
  // The first call has no buffer and only yields the size needed; the second sets the list up in a
  // buffer of that size.
  explicit AttributeList(DWORD count) {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, count, 0, &size);
    buffer_.resize(size);
    list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data());
    if (!::InitializeProcThreadAttributeList(list_, count, 0, &size)) {
      // A throw here skips the destructor, so DeleteProcThreadAttributeList is not called on a
      // list that was never set up.
      throw std::runtime_error("child process: no attribute list");
    }
  }
  ~AttributeList() { ::DeleteProcThreadAttributeList(list_); }
  AttributeList(const AttributeList&) = delete;
  AttributeList& operator=(const AttributeList&) = delete;
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  // Holds the memory list_ points into, so it must not be resized while the list is in use. A
  // copied object would point into the other's buffer, hence no copying.
  std::vector<unsigned char> buffer_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

std::wstring wide(const std::string& text) {
  // MultiByteToWideChar treats a length of 0 as an error, so empty text is answered here.
  if (text.empty()) return {};
  const int size =
      ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring result(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                        size);
  return result;
}

// `arg` quoted so that the child's C runtime reads it back unchanged: backslashes count
// only before a quotation mark.
std::wstring quoted(const std::wstring& arg) {
  // An empty argument needs quotes too, or it would vanish from the command line.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring result = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Before a quotation mark the backslashes held back are doubled and one more escapes the mark:
    // a\"b becomes "a\\\"b". Before other characters they go out as they came.
    result.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    result += c;
  }
  result.append(2 * backslashes, L'\\');
  result += L'"';
  return result;
}

// The comparison key of an entry: Path=C:\x gives PATH. Without a '=' the whole entry is the name.
std::wstring upper_name(const std::wstring& entry) {
  // "=C:=C:\..." entries keep their leading '='.
  std::wstring name = entry.substr(0, entry.find(L'=', 1));
  std::transform(name.begin(), name.end(), name.begin(),
                 [](wchar_t c) { return static_cast<wchar_t>(std::towupper(c)); });
  return name;
}

// The test's environment with `overrides` in place of variables of the same name (names
// are case-insensitive on Windows), as a block for CreateProcessW.
std::wstring environment_block(const std::vector<std::string>& overrides) {
  std::vector<std::wstring> wide_overrides;
  for (const std::string& entry : overrides) wide_overrides.push_back(wide(entry));
  std::wstring block;
  wchar_t* const strings = ::GetEnvironmentStringsW();
  // The strings lie one after another, each with its own null, and an empty one ends them. If the
  // call returned null, the loop is skipped and the block holds just the overrides.
  for (const wchar_t* entry = strings; entry != nullptr && *entry != L'\0';
       entry += std::wcslen(entry) + 1) {
    const std::wstring text = entry;
    const bool replaced =
        std::any_of(wide_overrides.begin(), wide_overrides.end(),
                    [&](const std::wstring& o) { return upper_name(o) == upper_name(text); });
    if (!replaced) block += text + L'\0';
  }
  if (strings != nullptr) ::FreeEnvironmentStringsW(strings);
  for (const std::wstring& entry : wide_overrides) block += entry + L'\0';
  // Together with the last entry's null this makes the double null that ends the block.
  block += L'\0';
  return block;
}

// The handle list given to CreateProcessW accepts only inheritable handles, which TRUE makes them.
SECURITY_ATTRIBUTES inheritable() {
  return SECURITY_ATTRIBUTES{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
}

// Reading NUL gives end of file at once, and writes to it are dropped. A failed open is left for
// the constructor to notice.
Handle open_null(DWORD access) {
  SECURITY_ATTRIBUTES attributes = inheritable();
  return Handle(::CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes,
                              OPEN_EXISTING, 0, nullptr));
}

Handle create_file(const std::filesystem::path& path) {
  SECURITY_ATTRIBUTES attributes = inheritable();
  // The sharing flags let the test read the file while the child still writes it; CREATE_ALWAYS
  // empties an existing one.
  Handle file(::CreateFileW(path.wstring().c_str(), GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &attributes,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) throw std::runtime_error("child process: cannot create " + path.string());
  return file;
}

// A pipe whose end for the child (`child_end`) is inheritable and whose end for the test
// is not.
void make_pipe(Handle& read_end, Handle& write_end, bool child_reads) {
  HANDLE read_handle = nullptr;
  HANDLE write_handle = nullptr;
  if (!::CreatePipe(&read_handle, &write_handle, nullptr, 0)) {
    throw std::runtime_error("child process: no pipe");
  }
  // Both ends get an owner before the next step that can throw, so a failure there does not leak
  // them.
  read_end.reset(read_handle);
  write_end.reset(write_handle);
  HANDLE child_end = child_reads ? read_handle : write_handle;
  if (!::SetHandleInformation(child_end, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
    throw std::runtime_error("child process: pipe not inheritable");
  }
}

}  // namespace

struct ChildProcess::Impl {
  Handle process;
  // Keeps its value after the child has ended, when the system may give the number to another
  // process.
  int pid = -1;
  std::optional<int> status;  // set once it has been seen to end
  // Empty when output is not captured and again after its end; read_more answers kEnd for both.
  Handle output;              // read end of its stdout
  Handle input;               // write end of its stdin
};

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const ChildOptions& options)
    : impl_(new Impl()) {
  std::wstring command_line;
  for (const std::string& arg : argv) {
    // True for the first argument only, since quoted() never returns an empty string. That
    // argument is the program and the only one treated as a path.
    if (command_line.empty()) {
      // Build paths reach here with forward slashes, which the program lookup does not
      // take as separators.
      command_line = quoted(std::filesystem::path(wide(arg)).make_preferred().wstring());
    } else {
      command_line += L' ' + quoted(wide(arg));
    }
  }

  // The child's ends of its three streams; the test's copies close after the start.
  Handle child_stdin;
  Handle child_stdout;
  Handle child_stderr;
  Handle unused;
  if (options.pipe_input) {
    make_pipe(child_stdin, impl_->input, true);
  } else {
    child_stdin = open_null(GENERIC_READ);
  }
  // A file wins over capture_output: with both set no pipe is made, and reading reports the end at
  // once.
  if (!options.out.empty()) {
    child_stdout = create_file(options.out);
  } else if (options.capture_output) {
    make_pipe(impl_->output, child_stdout, false);
  } else {
    child_stdout = open_null(GENERIC_WRITE);
  }
  if (!options.err.empty()) {
    child_stderr = create_file(options.err);
  } else {
    // Without a file the child shares the test's stderr. The test's own handle may not be
    // inheritable, so the child gets an inheritable duplicate, and closing that leaves the
    // original open.
    HANDLE copy = nullptr;
    const HANDLE own = ::GetStdHandle(STD_ERROR_HANDLE);
    if (own != nullptr && own != INVALID_HANDLE_VALUE &&
        ::DuplicateHandle(::GetCurrentProcess(), own, ::GetCurrentProcess(), &copy, 0, TRUE,
                          DUPLICATE_SAME_ACCESS)) {
      child_stderr.reset(copy);
    } else {
      child_stderr = open_null(GENERIC_WRITE);
    }
  }
  // Catches a failed open_null; files and pipes have thrown by now.
  if (!child_stdin || !child_stdout || !child_stderr) {
    throw std::runtime_error("child process: cannot set up the standard streams");
  }

  // Only these three handles reach the child, whatever else the test holds inheritable.
  HANDLE inherited[] = {child_stdin.get(), child_stdout.get(), child_stderr.get()};
  // The list keeps a pointer to the array, not a copy, so `inherited` is declared first and
  // outlives it.
  const AttributeList attributes(1);
  if (!::UpdateProcThreadAttribute(attributes.get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                   inherited, sizeof(inherited), nullptr, nullptr)) {
    throw std::runtime_error("child process: cannot limit inherited handles");
  }
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup);
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = child_stdin.get();
  startup.StartupInfo.hStdOutput = child_stdout.get();
  startup.StartupInfo.hStdError = child_stderr.get();
  startup.lpAttributeList = attributes.get();

  std::wstring environment;
  // Without overrides this stays empty, CreateProcessW gets null, and the child takes the test's
  // environment as it is.
  if (!options.env.empty()) environment = environment_block(options.env);
  PROCESS_INFORMATION info{};
  const auto start = [&] {
    // CreateProcessW may write into the command line, so it needs a mutable buffer. Inheritance
    // must be TRUE for the handle list to work.
    return ::CreateProcessW(
        nullptr, command_line.data(), nullptr, nullptr, TRUE,
        EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW,
        environment.empty() ? nullptr : environment.data(), nullptr, &startup.StartupInfo, &info);
  };
  // Wine now and then fails to start a program it started a moment before, with
  // ERROR_INTERNAL_ERROR and nothing started; a second try succeeds. Other errors are real.
  bool started = start();
  // At most four starts in all, 100 ms apart. The error code is looked at only after a failed
  // start.
  for (int retry = 0; !started && ::GetLastError() == ERROR_INTERNAL_ERROR && retry < 3; ++retry) {
    ::Sleep(100);
    started = start();
  }
  if (!started) {
    throw std::runtime_error("cannot start " + argv.at(0) + ": error " +
                             std::to_string(::GetLastError()));
  }
  ::CloseHandle(info.hThread);
  impl_->process.reset(info.hProcess);
  impl_->pid = static_cast<int>(info.dwProcessId);
}

void ChildProcess::ImplDeleter::operator()(Impl* impl) const { delete impl; }

int ChildProcess::pid() const { return impl_->pid; }

// Waits for bytes, not for a whole line: kLine means that pending_ has grown, perhaps by half a
// line or by several.
OutputLine::Status ChildProcess::read_more(std::chrono::steady_clock::time_point deadline) {
  // Anonymous pipes have no waiting read with a time limit: look, then sleep briefly.
  for (;;) {
    if (!impl_->output) return OutputLine::Status::kEnd;
    DWORD available = 0;
    if (!::PeekNamedPipe(impl_->output.get(), nullptr, 0, nullptr, &available, nullptr)) {
      impl_->output.reset();  // broken: every writer has closed its end
      return OutputLine::Status::kEnd;
    }
    // Asking for no more than the peek saw keeps ReadFile from blocking. With 10000 bytes waiting,
    // three calls take 4096, 4096 and 1808.
    if (available > 0) {
      char chunk[4096];
      DWORD got = 0;
      if (!::ReadFile(impl_->output.get(), chunk,
                      std::min<DWORD>(available, static_cast<DWORD>(sizeof(chunk))), &got,
                      nullptr) ||
          got == 0) {
        impl_->output.reset();
        return OutputLine::Status::kEnd;
      }
      pending_.append(chunk, got);
      return OutputLine::Status::kLine;
    }
    // Checked after the peek, so output already waiting is returned even when the deadline has
    // passed.
    if (std::chrono::steady_clock::now() >= deadline) return OutputLine::Status::kTimeout;
    ::Sleep(5);
  }
}

// Writes pieces of at most 65536 bytes, so 1 MiB takes at least 16 writes. WriteFile waits while
// the pipe is full, without a time limit. On false, part of the text may already have been sent.
bool ChildProcess::write_input(std::string_view text) {
  while (impl_->input && !text.empty()) {
    DWORD written = 0;
    const DWORD size = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1 << 16));
    if (!::WriteFile(impl_->input.get(), text.data(), size, &written, nullptr) || written == 0) {
      return false;
    }
    text.remove_prefix(written);
  }
  // False when stdin was not piped or is closed; empty text on an open pipe gives true without a
  // write.
  return static_cast<bool>(impl_->input);
}

// The child did not inherit this end, so closing it here is enough for the child to read end of
// input after the bytes already sent.
void ChildProcess::close_input() { impl_->input.reset(); }

// TerminateProcess can return before the process is gone, so the wait makes sure running() is
// false afterwards. The status is not stored here; the next wait_for_exit fetches it, even with a
// timeout of 0.
void ChildProcess::kill() {
  if (!running()) return;
  // 137 as a shell reports a SIGKILL, so tests read the same status on both systems.
  ::TerminateProcess(impl_->process.get(), 137);
  ::WaitForSingleObject(impl_->process.get(), INFINITE);
}

// Polls the handle rather than the exit code, because a child may really exit with 259, the value
// Windows also uses for "still active".
bool ChildProcess::running() const {
  return !impl_->status && impl_->process &&
         ::WaitForSingleObject(impl_->process.get(), 0) == WAIT_TIMEOUT;
}

std::optional<int> ChildProcess::wait_for_exit(std::chrono::milliseconds timeout) {
  // Once the status is stored the handle is gone, so repeated calls return the same value without
  // waiting.
  if (impl_->status || !impl_->process) return impl_->status;
  // INFINITE is the largest DWORD; the cap one below it keeps a huge timeout finite.
  const auto wait = static_cast<DWORD>(std::min<long long>(timeout.count(), INFINITE - 1));
  if (::WaitForSingleObject(impl_->process.get(), wait) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  ::GetExitCodeProcess(impl_->process.get(), &code);
  // Codes above the int range turn negative: 0xC0000005, an access violation, becomes -1073741819.
  impl_->status = static_cast<int>(code);
  impl_->process.reset();  // releases its id
  return impl_->status;
}

// Searches PATH in its order and tries the bare name before the one with .exe in each folder. An
// unset PATH finds nothing.
std::optional<std::filesystem::path> find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ';')) {
    // Joined with an empty entry, as between two semicolons, the name would be looked up in the
    // current directory.
    if (dir.empty()) continue;
    for (const std::string suffix : {"", ".exe"}) {
      const std::filesystem::path candidate = std::filesystem::path(dir) / (name + suffix);
      // With an error code passed in, a folder that cannot be read counts as no match instead of
      // throwing.
      std::error_code error;
      if (std::filesystem::is_regular_file(candidate, error)) return candidate;
    }
  }
  return std::nullopt;
}

}  // namespace corvane::testing
