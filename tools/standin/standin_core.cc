#include "standin_core.h"

#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "standin_system.h"
#include "standin_threads.h"

namespace quorrix_standin {

namespace {

// Global on purpose: it stands for the emulator's static data, which sits at a fixed
// offset from the module base. Initialised to non-zero values so that it lies in the
// file-backed data segment rather than in .bss.
EmulatorData g_emulator = {1, 1, 1};

constexpr std::chrono::milliseconds kPollInterval{20};

// `text` as a number no larger than `max`; nullopt when it is not one.
std::optional<std::uint64_t> parse_number(const char* text, int base, std::uint64_t max) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(text, &end, base);
  if (errno != 0 || end == text || *end != '\0' || value > max) return std::nullopt;
  return value;
}

// Sets `field` to `text` read in `base`, when it is a number no larger than `max`.
template <typename Field>
bool set_number(Field& field, const char* text, int base, std::uint64_t max) {
  const auto number = parse_number(text, base, max);
  if (number) field = static_cast<Field>(*number);
  return number.has_value();
}

bool set_word(std::uint32_t& field, const char* text) {
  return set_number(field, text, 16, UINT32_MAX);
}

// A value of an option that takes one of a few words.
template <typename Value>
struct Choice {
  const char* word;
  Value value;
};

// Sets `field` to the value of the choice whose word `text` is.
template <typename Value, std::size_t N>
bool set_choice(Value& field, const char* text, const std::array<Choice<Value>, N>& choices) {
  for (const Choice<Value>& choice : choices) {
    if (std::strcmp(choice.word, text) == 0) {
      field = choice.value;
      return true;
    }
  }
  return false;
}

constexpr std::array<Choice<MemoryPointer>, 3> kMemoryPointers{{
    {"memory", MemoryPointer::kMemory},
    {"zero", MemoryPointer::kZero},
    {"after", MemoryPointer::kPageAfter},
}};

constexpr std::array<Choice<PageAfter>, 6> kPagesAfter{{
    {"unmapped", PageAfter::kUnmapped},
    {"noaccess", PageAfter::kNoAccess},
    {"readonly", PageAfter::kReadOnly},
    {"readwrite", PageAfter::kReadWrite},
    {"reserved", PageAfter::kReserved},
    {"guard", PageAfter::kGuard},
}};

constexpr std::array<Choice<bool>, 2> kForbidReaders{{
    {"same-user", false},
    {"none", true},
}};

constexpr std::array<Choice<bool>, 2> kDataPlaces{{
    {"executable", false},
    {"library", true},
}};

// An option of the command line: its name, what a value it refuses is called, and how
// its value sets the options.
struct Flag {
  const char* name;
  const char* refused;
  bool (*set)(Options& options, const char* value);
};

constexpr std::array<Choice<bool>, 2> kExecModes{{
    {"alone", false},
    {"shared", true},
}};

constexpr std::array<Choice<bool>, 2> kMainThreads{{
    {"stays", false},
    {"exits", true},
}};

constexpr std::array<Choice<WriteGuard>, 3> kWriteGuards{{
    {"none", WriteGuard::kNone},
    {"pkey", WriteGuard::kProtectionKey},
    {"uffd-wp", WriteGuard::kFaultHandler},
}};

constexpr std::array<Flag, 22> kFlags{{
    {"--crc1", "bad number", [](Options& o, const char* v) { return set_word(o.crc1, v); }},
    {"--crc2", "bad number", [](Options& o, const char* v) { return set_word(o.crc2, v); }},
    {"--other-crc1", "bad number",
     [](Options& o, const char* v) { return set_word(o.other_crc1, v); }},
    {"--other-crc2", "bad number",
     [](Options& o, const char* v) { return set_word(o.other_crc2, v); }},
    // Entry 19 must start inside the memory; its name field may run past the end.
    {"--tags", "bad number",
     [](Options& o, const char* v) {
       return set_number(o.tags, v, 0, kMemorySize - kLastTag * kEntrySize - 1);
     }},
    {"--rom-name", "",
     [](Options& o, const char* v) {
       o.rom_name = v;
       return true;
     }},
    {"--memory-pointer", "bad --memory-pointer",
     [](Options& o, const char* v) { return set_choice(o.memory_pointer, v, kMemoryPointers); }},
    {"--page-after", "bad --page-after",
     [](Options& o, const char* v) { return set_choice(o.page_after, v, kPagesAfter); }},
    {"--data-in", "bad --data-in",
     [](Options& o, const char* v) { return set_choice(o.data_in_library, v, kDataPlaces); }},
    {"--fill", "bad number",
     [](Options& o, const char* v) { return set_number(o.fill, v, 16, UINT8_MAX); }},
    {"--threads", "bad number",
     [](Options& o, const char* v) { return set_number(o.threads, v, 10, 1024); }},
    {"--thread-chains", "bad number",
     [](Options& o, const char* v) { return set_number(o.thread_chains, v, 10, 64); }},
    {"--vfork-sleep", "bad number",
     [](Options& o, const char* v) { return set_number(o.vfork_sleep_ms, v, 10, 600'000); }},
    {"--on-exec", "bad --on-exec",
     [](Options& o, const char* v) { return set_choice(o.share_memory_on_exec, v, kExecModes); }},
    {"--readers", "bad --readers",
     [](Options& o, const char* v) { return set_choice(o.forbid_readers, v, kForbidReaders); }},
    {"--library-copy", "",
     [](Options& o, const char* v) {
       o.library_copy = v;
       return true;
     }},
    {"--user", "bad number",
     [](Options& o, const char* v) {
       std::uint32_t uid = 0;
       if (!set_number(uid, v, 10, UINT32_MAX - 1)) return false;
       o.user = uid;
       return true;
     }},
    {"--name", "more than four names",
     [](Options& o, const char* v) {
       o.names.emplace_back(v);
       return o.names.size() <= kLastTag - kFirstTag + 1;
     }},
    {"--hole", "bad number",
     [](Options& o, const char* v) {
       std::uint64_t offset = 0;
       const bool set = set_number(offset, v, 0, kMemorySize - 1);
       o.hole = offset;
       return set;
     }},
    {"--main-thread", "bad --main-thread",
     [](Options& o, const char* v) { return set_choice(o.main_thread_exits, v, kMainThreads); }},
    {"--write-guard", "bad --write-guard",
     [](Options& o, const char* v) { return set_choice(o.write_guard, v, kWriteGuards); }},
    {"--mappings", "bad number",
     [](Options& o, const char* v) { return set_number(o.mappings, v, 10, 65'000); }},
}};

const Flag* find_flag(const char* name) {
  for (const Flag& flag : kFlags) {
    if (std::strcmp(flag.name, name) == 0) return &flag;
  }
  return nullptr;
}

}  // namespace

const char* usage() {
  return "usage: quorrix-standin [--crc1 HEX] [--crc2 HEX] [--other-crc1 HEX] "
         "[--other-crc2 HEX] [--tags OFFSET] [--rom-name TEXT] "
         "[--memory-pointer memory|zero|after] "
         "[--page-after unmapped|noaccess|readonly|readwrite|reserved|guard] [--fill HEX] "
         "[--data-in executable|library] [--threads N] [--thread-chains N] [--vfork-sleep MS] "
         "[--on-exec alone|shared] [--readers same-user|none] [--library-copy FOLDER] "
         "[--user UID] [--name TEXT]... [--hole OFFSET] [--main-thread exits|stays] "
         "[--write-guard none|pkey|uffd-wp] [--mappings N]";
}

std::optional<Options> parse_options(int argc, char** argv, std::string& error) {
  Options options;
  options.argv = argv;
  for (int i = 1; i < argc; i += 2) {
    const Flag* flag = find_flag(argv[i]);
    if (flag == nullptr) {
      error = "unknown option";
      return std::nullopt;
    }
    if (i + 1 >= argc) {
      error = "missing value";
      return std::nullopt;
    }
    if (!flag->set(options, argv[i + 1])) {
      error = flag->refused;
      return std::nullopt;
    }
  }
  return options;
}

std::string decode_name(const volatile std::uint8_t* field) {
  std::array<std::uint8_t, kNameSize> bytes{};
  for (std::size_t i = 0; i < kNameSize; ++i) bytes[i] = field[i - i % 4 + 3 - i % 4];
  std::size_t length = kNameSize;
  while (length > 0 && bytes[length - 1] == 0) --length;
  std::string text;
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint8_t byte = bytes[i];
    if (byte == '"' || byte == '\\') {
      text += '\\';
      text += static_cast<char>(byte);
    } else if (byte >= 0x20 && byte <= 0x7E) {
      text += static_cast<char>(byte);
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof(escaped), "\\x%02x", byte);
      text += escaped;
    }
  }
  return text;
}

// Puts `names` into tag entries 16, 17, ... of the table at `tags`: each name's bytes,
// cut to the field, zero-filled, each group of four reversed. Entries that would leave
// the memory are skipped.
void store_names(std::uint8_t* memory, std::uint64_t tags, const std::vector<std::string>& names) {
  for (std::size_t n = 0; n < names.size(); ++n) {
    const std::uint64_t field = tags + kEntrySize * (kFirstTag + n);
    if (field + kNameSize > kMemorySize) continue;
    for (std::size_t i = 0; i < kNameSize; ++i) {
      memory[field + i - i % 4 + 3 - i % 4] =
          i < names[n].size() ? static_cast<std::uint8_t>(names[n][i]) : 0;
    }
  }
}

namespace {

// The address the emulator's memory pointer holds, as the options ask.
std::uintptr_t pointer_value(const Options& options, std::uintptr_t memory_address) {
  switch (options.memory_pointer) {
    case MemoryPointer::kZero:
      return 0;
    case MemoryPointer::kPageAfter:
      return memory_address + kMemorySize;
    case MemoryPointer::kMemory:
      break;
  }
  return memory_address;
}

// The configuration that finds this stand-in's data, and the "# ready" line the tests
// wait for.
void print_config(const Options& options, const std::string& name, const std::string& library,
                  const EmulatorData& data, std::uintptr_t module, std::uintptr_t memory_address) {
  const auto offset = [&](const void* field) {
    return reinterpret_cast<std::uintptr_t>(field) - module;
  };
  std::printf("[process]\nname = %s\n", name.c_str());
  if (!library.empty()) std::printf("module = %s\n", library.c_str());
  std::printf("base = 0x%" PRIxPTR "\ncrc1 = 0x%" PRIxPTR "\ncrc2 = 0x%" PRIxPTR "\n\n[%08" PRIX32
              "-%08" PRIX32 "]\nname = %s\ntags = 0x%" PRIx64 "\n",
              offset(&data.memory), offset(&data.crc1), offset(&data.crc2), options.crc1,
              options.crc2, options.rom_name.c_str(), options.tags);
  std::printf("# ready pid=%lld module=0x%" PRIxPTR " memory=0x%" PRIxPTR " pointer=%zu\n",
              process_id(), module, memory_address, sizeof(data.memory));
  std::fflush(stdout);
}

// What the stand-in runs with once set up, for its requests.
struct Running {
  const Options& options;
  EmulatedMemory& memory;
  EmulatorData& data;
  ExtraThreads& extra_threads;
  std::uint32_t other_crc1;  // the ROM a switch loads next
  std::uint32_t other_crc2;
};

void answer(Request request, Running& running) {
  if (request == Request::kSwitchRom) {
    std::swap(running.data.crc1, running.other_crc1);
    std::swap(running.data.crc2, running.other_crc2);
    std::printf("# rom %08" PRIX32 "-%08" PRIX32 "\n", running.data.crc1, running.data.crc2);
    std::fflush(stdout);
  }
  if (request == Request::kDropPageAfter) {
    std::printf("# dropped %s\n", running.memory.drop_page_after() ? "yes" : "no");
    std::fflush(stdout);
  }
  if (request == Request::kReportPause) {
    std::printf("# pause %lld\n",
                static_cast<long long>(running.extra_threads.take_longest_pause_us()));
    std::fflush(stdout);
  }
  if (request == Request::kExecuteAgain) {
    std::printf("# exec\n");
    std::fflush(stdout);
    execute_again(running.options.argv, running.options.share_memory_on_exec);
    std::printf("# exec failed\n");
    std::fflush(stdout);
  }
}

using ShownNames = std::array<std::string, kLastTag - kFirstTag + 1>;

// A line for each tag entry whose name differs from the one last shown.
void report_tags(const volatile std::uint8_t* emulated, std::uint64_t tags, ShownNames& shown) {
  for (int index = kFirstTag; index <= kLastTag; ++index) {
    // An entry crossing the end of the memory is never reported.
    if (tags + kEntrySize * index + kNameSize > kMemorySize) continue;
    std::string& last = shown[index - kFirstTag];
    std::string now = decode_name(emulated + tags + kEntrySize * index);
    if (now == last) continue;
    last = std::move(now);
    std::printf("tag %d: \"%s\"\n", index, last.c_str());
    std::fflush(stdout);
  }
}

}  // namespace

int run(const Options& options) {
  if (options.user && !become_user(*options.user)) {
    std::fprintf(stderr, "quorrix-standin: setting up: cannot become user %" PRIu32 "\n",
                 *options.user);
    return 1;
  }
  EmulatedMemory memory(kMemorySize, options.page_after);
  std::uintptr_t module = module_base();
  const std::string name = executable_name();
  // The module whose base the offsets count from, and the data that lies in it.
  std::string library;
  EmulatorData* data = &g_emulator;
  const bool copy_loaded = options.library_copy.empty() || load_library_copy(options.library_copy);
  if (options.data_in_library) data = load_library_data(module, library);
  const char* problem = memory.get() == nullptr       ? "no memory with such a page after it"
                        : !copy_loaded                ? "cannot load a copy of its library"
                        : data == nullptr             ? "cannot load its library"
                        : module == 0 || name.empty() ? "cannot find its own executable"
                                                      : nullptr;
  if (problem != nullptr) {
    std::fprintf(stderr, "quorrix-standin: setting up: %s\n", problem);
    return 1;
  }
  std::memset(memory.get(), options.fill, kMemorySize);
  store_names(static_cast<std::uint8_t*>(memory.get()), options.tags, options.names);
  if (options.hole && !memory.make_hole(static_cast<std::size_t>(*options.hole))) {
    std::fprintf(stderr, "quorrix-standin: setting up: cannot make the hole\n");
    return 1;
  }
  // Before any other thread starts, so that each inherits a protection key's rights.
  if (!guard_writes(memory.get(), kMemorySize, options.write_guard)) {
    std::fprintf(stderr, "quorrix-standin: setting up: cannot guard its memory that way\n");
    return 1;
  }
  if (!add_mappings(options.mappings)) {
    std::fprintf(stderr, "quorrix-standin: setting up: cannot add the mappings\n");
    return 1;
  }
  const auto memory_address = reinterpret_cast<std::uintptr_t>(memory.get());
  *data = {pointer_value(options, memory_address), options.crc1, options.crc2};

  if (options.forbid_readers) {
    forbid_readers();
  } else {
    allow_readers();
  }
  Requests requests;
  ExtraThreads extra_threads(options.threads, options.thread_chains);
  if (options.vfork_sleep_ms > 0 && !start_vfork_loop(options.vfork_sleep_ms)) {
    std::fprintf(stderr, "quorrix-standin: setting up: no vfork on this system\n");
    return 1;
  }
  const auto serve = [&] {
    print_config(options, name, library, *data, module, memory_address);
    Running running{options, memory, *data, extra_threads, options.other_crc1, options.other_crc2};
    const auto* emulated = static_cast<const volatile std::uint8_t*>(memory.get());
    ShownNames shown{};
    for (;;) {
      const Request request = requests.wait(kPollInterval);
      if (request == Request::kStop) break;
      answer(request, running);
      report_tags(emulated, options.tags, shown);
    }
  };
  if (options.main_thread_exits) run_without_first_thread(serve);
  serve();
  return 0;
}

}  // namespace quorrix_standin
