#include "standin_core.h"

#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <utility>

#include "standin_system.h"
#include "standin_threads.h"

namespace quorrix_standin {

namespace {

// Global on purpose: it stands for the emulator's static data, which sits at a fixed
// offset from the module base. Initialised to non-zero values so that it lies in the
// file-backed data segment rather than in .bss.
EmulatorData g_emulator = {1, 1, 1, {}};

// In the realistic layout, the address of the decoy's table of names, as a program keeps
// a pointer to read-only data of a library. Volatile: written once and never read here,
// it must still be written. Initialised, so that it lies in the file-backed data segment.
volatile std::uintptr_t g_decoy_table = 1;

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

constexpr std::array<Choice<Layout>, 2> kLayouts{{
    {"plain", Layout::kPlain},
    {"realistic", Layout::kRealistic},
}};

constexpr std::array<Choice<bool>, 2> kPointerSlotKinds{{
    {"fixed", false},
    {"random", true},
}};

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

// A size in bytes: decimal or 0x hex, or a number with K or M after it (KiB, MiB); a
// multiple of the page size, from one page to kMaxMemorySize.
bool set_memory_size(std::size_t& field, const char* text) {
  std::string number = text;
  unsigned shift = 0;
  if (!number.empty() && (number.back() == 'K' || number.back() == 'M')) {
    shift = number.back() == 'K' ? 10 : 20;
    number.pop_back();
  }
  const auto value = parse_number(number.c_str(), 0, kMaxMemorySize >> shift);
  if (!value || *value == 0 || (*value << shift) % kPageSize != 0) return false;
  field = static_cast<std::size_t>(*value << shift);
  return true;
}

// An option of the command line: its name, what its value looks like, what a value it
// refuses is called, what it does (for --help), and how its value sets the options.
struct Flag {
  const char* name;
  const char* value;
  const char* refused;
  const char* help;
  bool (*set)(Options& options, const char* value);
};

// Offsets into the memory are checked against its size once every option is read.
constexpr std::uint64_t kAnyOffset = kMaxMemorySize - 1;

constexpr std::array<Flag, 27> kFlags{{
    {"--crc1", "HEX", "bad number", "the first ROM check word of game 1 (default 0A1B2C3D)",
     [](Options& o, const char* v) { return set_word(o.crc1, v); }},
    {"--crc2", "HEX", "bad number", "the second ROM check word of game 1 (default 00FF00FF)",
     [](Options& o, const char* v) { return set_word(o.crc2, v); }},
    {"--other-crc1", "HEX", "bad number", "the first check word of game 2 (default 5E6F7A8B)",
     [](Options& o, const char* v) { return set_word(o.other_crc1, v); }},
    {"--other-crc2", "HEX", "bad number", "the second check word of game 2 (default 00FF00FF)",
     [](Options& o, const char* v) { return set_word(o.other_crc2, v); }},
    {"--game", "1|2", "bad --game",
     "the game loaded at start (default 1); a switch of games (see below) loads the other",
     [](Options& o, const char* v) { return set_number(o.game, v, 10, 2) && o.game >= 1; }},
    // Entry 19 must start inside the memory; its name field may run past the end.
    {"--tags", "OFFSET", "bad number",
     "the tag table's offset in the emulated memory (default 0x1000); entry 19 must start\n"
     "inside the memory, its name field may cross the end",
     [](Options& o, const char* v) { return set_number(o.tags, v, 0, kAnyOffset); }},
    {"--tags-copy", "OFFSET", "bad number",
     "also puts the --name names in a second tag table at this offset of the memory",
     [](Options& o, const char* v) {
       std::uint64_t offset = 0;
       const bool set = set_number(offset, v, 0, kAnyOffset);
       o.tags_copy = offset;
       return set;
     }},
    {"--rom-name", "TEXT", "", "the name of the ROM section of the corvane.ini it prints",
     [](Options& o, const char* v) {
       o.rom_name = v;
       return true;
     }},
    {"--memory-size", "BYTES", "bad --memory-size",
     "the emulated memory's size (default 64K): decimal, 0x hex, or with K or M after it;\n"
     "a multiple of 4096, up to 1 GiB",
     [](Options& o, const char* v) { return set_memory_size(o.memory_size, v); }},
    {"--layout", "plain|realistic", "bad --layout",
     "plain (default): memory alone, data as --data-in says; realistic: memory inside a\n"
     "larger mapping, data in libquorrix-machine.so.1 (.dll) among look-alikes, names in a decoy",
     [](Options& o, const char* v) { return set_choice(o.layout, v, kLayouts); }},
    {"--pointer-slot", "fixed|random", "bad --pointer-slot",
     "random: the memory pointer lies in one of 64 slots, chosen at start, and its usual\n"
     "field holds 0; the corvane.ini it prints gives that slot as base",
     [](Options& o, const char* v) {
       return set_choice(o.random_pointer_slot, v, kPointerSlotKinds);
     }},
    {"--memory-pointer", "memory|zero|after", "bad --memory-pointer",
     "what the memory pointer holds: the memory (default), 0, or the page after it",
     [](Options& o, const char* v) { return set_choice(o.memory_pointer, v, kMemoryPointers); }},
    {"--page-after", "unmapped|noaccess|readonly|readwrite|reserved|guard", "bad --page-after",
     "the page after the memory (plain layout; default unmapped; reserved and guard:\n"
     "Windows only)",
     [](Options& o, const char* v) {
       o.page_after_given = true;
       return set_choice(o.page_after, v, kPagesAfter);
     }},
    {"--data-in", "executable|library", "bad --data-in",
     "where its data lies in the plain layout: the executable (default) or\n"
     "libquorrix-core.so (quorrix-core.dll); the corvane.ini then names it as module",
     [](Options& o, const char* v) {
       o.data_in_given = true;
       return set_choice(o.data_in_library, v, kDataPlaces);
     }},
    {"--fill", "HEX", "bad number", "the byte the emulated memory starts filled with",
     [](Options& o, const char* v) { return set_number(o.fill, v, 16, UINT8_MAX); }},
    {"--threads", "N", "bad number",
     "N more threads that wait in a loop; asked to, it reports their longest pause",
     [](Options& o, const char* v) { return set_number(o.threads, v, 10, 1024); }},
    {"--thread-chains", "N", "bad number", "N chains of threads, each starting the next and ending",
     [](Options& o, const char* v) { return set_number(o.thread_chains, v, 10, 64); }},
    {"--vfork-sleep", "MS", "bad number",
     "Linux: a thread keeps starting a child with vfork that sleeps MS milliseconds",
     [](Options& o, const char* v) { return set_number(o.vfork_sleep_ms, v, 10, 600'000); }},
    {"--on-exec", "alone|shared", "bad --on-exec",
     "Linux: how it executes itself again when asked; shared: a process keeps its old memory",
     [](Options& o, const char* v) { return set_choice(o.share_memory_on_exec, v, kExecModes); }},
    {"--readers", "same-user|none", "bad --readers",
     "who may read its memory: any process of its user (default) or none (Linux)",
     [](Options& o, const char* v) { return set_choice(o.forbid_readers, v, kForbidReaders); }},
    {"--library-copy", "FOLDER", "",
     "Linux: also loads a copy of libquorrix-core.so made in FOLDER beside it",
     [](Options& o, const char* v) {
       o.library_copy = v;
       return true;
     }},
    {"--user", "UID", "bad number", "Linux, started as root: runs as that user",
     [](Options& o, const char* v) {
       std::uint32_t uid = 0;
       if (!set_number(uid, v, 10, UINT32_MAX - 1)) return false;
       o.user = uid;
       return true;
     }},
    {"--name", "TEXT", "more than four names",
     "a player's name, in tag entry 16 for the first, up to 19; the same for both games",
     [](Options& o, const char* v) {
       o.names.emplace_back(v);
       return o.names.size() <= kLastTag - kFirstTag + 1;
     }},
    {"--hole", "OFFSET", "bad number",
     "makes the page of the memory that holds OFFSET unreadable once the names are in place",
     [](Options& o, const char* v) {
       std::uint64_t offset = 0;
       const bool set = set_number(offset, v, 0, kAnyOffset);
       o.hole = offset;
       return set;
     }},
    {"--main-thread", "exits|stays", "bad --main-thread",
     "with \"exits\", its first thread starts another that runs the stand-in and ends itself\n"
     "(pthread_exit), as some programs do",
     [](Options& o, const char* v) { return set_choice(o.main_thread_exits, v, kMainThreads); }},
    {"--write-guard", "none|pkey|uffd-wp", "bad --write-guard",
     "keeps its own threads from writing the emulated memory while the mapping stays \"rw\":\n"
     "\"pkey\" (Linux: a protection key that denies writes) or \"uffd-wp\" (Linux: userfaultfd\n"
     "write protection that nobody answers)",
     [](Options& o, const char* v) { return set_choice(o.write_guard, v, kWriteGuards); }},
    {"--mappings", "N", "bad number", "Linux: N more one-page mappings, below its emulated memory",
     [](Options& o, const char* v) { return set_number(o.mappings, v, 10, 65'000); }},
}};

const Flag* find_flag(const char* name) {
  for (const Flag& flag : kFlags) {
    if (std::strcmp(flag.name, name) == 0) return &flag;
  }
  return nullptr;
}

// Whether tag entry 19 of a table at `tags` starts inside memory of `size` bytes.
bool table_fits(std::uint64_t tags, std::size_t size) {
  return tags + kLastTag * kEntrySize < size;
}

// What is wrong with options that each are right on their own; empty when nothing.
std::string conflict(const Options& options) {
  if (!table_fits(options.tags, options.memory_size)) {
    return "--tags puts tag entry 19 beyond the emulated memory";
  }
  if (options.tags_copy && !table_fits(*options.tags_copy, options.memory_size)) {
    return "--tags-copy puts tag entry 19 beyond the emulated memory";
  }
  if (options.hole && *options.hole >= options.memory_size) {
    return "--hole lies beyond the emulated memory";
  }
  if (options.layout == Layout::kRealistic && options.page_after_given) {
    return "--page-after does not apply to --layout realistic, whose memory lies inside a "
           "larger mapping";
  }
  if (options.layout == Layout::kRealistic && options.data_in_given) {
    return "--data-in does not apply to --layout realistic, whose data lies in its machine "
           "library";
  }
  return {};
}

}  // namespace

const char* usage() {
  static const std::string line = [] {
    std::string text = "usage: quorrix-standin";
    for (const Flag& flag : kFlags) {
      text += std::string(" [") + flag.name + " " + flag.value + "]";
      if (std::strcmp(flag.name, "--name") == 0) text += "...";
    }
    return text;
  }();
  return line.c_str();
}

std::string help_text() {
  std::string text = std::string(usage()) +
                     "\n\nA stand-in emulator: it prints a corvane.ini that finds it, then a "
                     "line \"# ready\", and\nreports each name written into its tag table.\n\n";
  for (const Flag& flag : kFlags) {
    text += std::string("  ") + flag.name + " " + flag.value + "\n";
    std::string help = flag.help;
    for (std::size_t at = 0; at != std::string::npos;) {
      const std::size_t end = help.find('\n', at);
      text += "      " + help.substr(at, end == std::string::npos ? end : end - at) + "\n";
      at = end == std::string::npos ? end : end + 1;
    }
  }
  text +=
      "\nWhile it runs it is asked, on Linux by a signal and on Windows by a line on its "
      "stdin, to:\n"
      "  switch games (SIGUSR1; \"rom\"): loads the other game, its check words and in the\n"
      "      realistic layout what depends on the game, and prints \"# rom <check words>\"\n"
      "  drop the page after its memory (SIGUSR2; \"drop\"), report its threads' longest\n"
      "      pause (SIGWINCH; \"pause\"), execute itself again (Linux: SIGHUP)\n"
      "  end (SIGTERM or Ctrl+C; stdin closed)\n";
  return text;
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
  error = conflict(options);
  if (!error.empty()) return std::nullopt;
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

void store_names(std::uint8_t* memory, std::size_t size, std::uint64_t tags,
                 const std::vector<std::string>& names) {
  for (std::size_t n = 0; n < names.size(); ++n) {
    const std::uint64_t field = tags + kEntrySize * (kFirstTag + n);
    if (field + kNameSize > size) continue;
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
      return memory_address + options.memory_size;
    case MemoryPointer::kMemory:
      break;
  }
  return memory_address;
}

// Where the fields Corvane reads lie, in whichever image holds them.
struct DataPlace {
  std::uintptr_t module = 0;  // that image's base, which the offsets count from
  std::string library;        // its file name; empty: the executable
  std::uintptr_t* memory = nullptr;
  std::uint32_t* crc1 = nullptr;
  std::uint32_t* crc2 = nullptr;
  PointerSlots* slots = nullptr;
  MachineData* machine = nullptr;  // the realistic layout's whole machine
};

// The data of the layout and place the options ask for; `module` is null when its library
// cannot be loaded.
DataPlace find_data(const Options& options) {
  DataPlace place;
  place.module = module_base();
  if (options.layout == Layout::kRealistic) {
    MachineData* machine = load_machine_data(place.module, place.library);
    if (machine == nullptr) return {};
    place.machine = machine;
    place.memory = &machine->memory;
    place.crc1 = &machine->crc1;
    place.crc2 = &machine->crc2;
    place.slots = &machine->slots;
    return place;
  }
  EmulatorData* data = &g_emulator;
  if (options.data_in_library) data = load_library_data(place.module, place.library);
  if (data == nullptr) return {};
  place.memory = &data->memory;
  place.crc1 = &data->crc1;
  place.crc2 = &data->crc2;
  place.slots = &data->slots;
  return place;
}

// Loads game 1 or 2: its check words and, in the realistic layout, what depends on it.
void load_game(const Options& options, int game, DataPlace& place, std::uintptr_t memory) {
  *place.crc1 = game == 1 ? options.crc1 : options.other_crc1;
  *place.crc2 = game == 1 ? options.crc2 : options.other_crc2;
  MachineData* machine = place.machine;
  if (machine == nullptr) return;
  machine->cluster.fill(memory + (game == 1 ? 0 : kClusterShift));
  machine->title = {'Q', 'R', 'X', game == 1 ? '1' : '2'};
  // Every byte 0x80 or above: no byte of it is printable.
  machine->serial = (*place.crc1 ^ 0x5A5A5A5A) | 0x80808080;
}

// Sets up what the realistic layout holds besides the fields Corvane reads: the words that
// differ between runs, and the decoy's read-only copy of the names, whose address the
// executable keeps. False when the decoy cannot be set up.
bool set_up_realistic(const Options& options, MachineData& machine, void* heap_block) {
  std::random_device random;
  machine.heap_block = reinterpret_cast<std::uintptr_t>(heap_block);
  machine.random_word = random();
  void* decoy = load_decoy_page();
  if (decoy == nullptr || !set_page_writable(decoy, true)) return false;
  store_names(static_cast<std::uint8_t*>(decoy), kDecoyPageSize, 0, options.names);
  g_decoy_table = reinterpret_cast<std::uintptr_t>(decoy);
  return set_page_writable(decoy, false);
}

// The configuration that finds this stand-in's data, and the "# ready" line the tests
// wait for.
void print_config(const Options& options, const std::string& name, const DataPlace& place,
                  const std::uintptr_t* pointer, std::uintptr_t memory_address) {
  const auto offset = [&](const void* field) {
    return reinterpret_cast<std::uintptr_t>(field) - place.module;
  };
  std::printf("[process]\nname = %s\n", name.c_str());
  if (!place.library.empty()) std::printf("module = %s\n", place.library.c_str());
  std::printf("base = 0x%" PRIxPTR "\ncrc1 = 0x%" PRIxPTR "\ncrc2 = 0x%" PRIxPTR "\n\n[%08" PRIX32
              "-%08" PRIX32 "]\nname = %s\ntags = 0x%" PRIx64 "\n",
              offset(pointer), offset(place.crc1), offset(place.crc2), *place.crc1, *place.crc2,
              options.rom_name.c_str(), options.tags);
  std::printf("# ready pid=%lld module=0x%" PRIxPTR " memory=0x%" PRIxPTR " pointer=%zu\n",
              process_id(), place.module, memory_address, sizeof(*pointer));
  std::fflush(stdout);
}

// What the stand-in runs with once set up, for its requests.
struct Running {
  const Options& options;
  EmulatedMemory& memory;
  DataPlace& place;
  ExtraThreads& extra_threads;
  int game;  // the one loaded
};

void answer(Request request, Running& running) {
  if (request == Request::kSwitchRom) {
    running.game = 3 - running.game;
    load_game(running.options, running.game, running.place,
              reinterpret_cast<std::uintptr_t>(running.memory.get()));
    std::printf("# rom %08" PRIX32 "-%08" PRIX32 "\n", *running.place.crc1, *running.place.crc2);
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
void report_tags(const volatile std::uint8_t* emulated, std::size_t size, std::uint64_t tags,
                 ShownNames& shown) {
  for (int index = kFirstTag; index <= kLastTag; ++index) {
    // An entry crossing the end of the memory is never reported.
    if (tags + kEntrySize * index + kNameSize > size) continue;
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
  EmulatedMemory memory(options.memory_size, options.page_after, options.layout);
  const std::string name = executable_name();
  const bool copy_loaded = options.library_copy.empty() || load_library_copy(options.library_copy);
  DataPlace place = find_data(options);
  // A block of this run's heap, which the realistic layout points at.
  const auto heap_block = std::make_unique<std::array<std::uint8_t, 64>>();
  const bool realistic_set_up =
      place.machine == nullptr || set_up_realistic(options, *place.machine, heap_block.get());
  const char* no_memory = options.layout == Layout::kRealistic
                              ? "no memory of that size"
                              : "no memory of that size with such a page after it";
  const char* problem = memory.get() == nullptr             ? no_memory
                        : !copy_loaded                      ? "cannot load a copy of its library"
                        : place.memory == nullptr           ? "cannot load its library"
                        : !realistic_set_up                 ? "cannot set up its decoy library"
                        : place.module == 0 || name.empty() ? "cannot find its own executable"
                                                            : nullptr;
  if (problem != nullptr) {
    std::fprintf(stderr, "quorrix-standin: setting up: %s\n", problem);
    return 1;
  }
  auto* const emulated = static_cast<std::uint8_t*>(memory.get());
  std::memset(emulated, options.fill, options.memory_size);
  store_names(emulated, options.memory_size, options.tags, options.names);
  if (options.tags_copy) {
    store_names(emulated, options.memory_size, *options.tags_copy, options.names);
  }
  if (options.hole && !memory.make_hole(static_cast<std::size_t>(*options.hole))) {
    std::fprintf(stderr, "quorrix-standin: setting up: cannot make the hole\n");
    return 1;
  }
  // Before any other thread starts, so that each inherits a protection key's rights.
  if (!guard_writes(emulated, options.memory_size, options.write_guard)) {
    std::fprintf(stderr, "quorrix-standin: setting up: cannot guard its memory that way\n");
    return 1;
  }
  if (!add_mappings(options.mappings)) {
    std::fprintf(stderr, "quorrix-standin: setting up: cannot add the mappings\n");
    return 1;
  }
  const auto memory_address = reinterpret_cast<std::uintptr_t>(emulated);
  std::uintptr_t* pointer = place.memory;
  if (options.random_pointer_slot) {
    std::random_device random;
    *place.memory = 0;
    pointer = &(*place.slots)[random() % kPointerSlots];
  }
  *pointer = pointer_value(options, memory_address);
  load_game(options, options.game, place, memory_address);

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
    print_config(options, name, place, pointer, memory_address);
    Running running{options, memory, place, extra_threads, options.game};
    ShownNames shown{};
    for (;;) {
      const Request request = requests.wait(kPollInterval);
      if (request == Request::kStop) break;
      answer(request, running);
      if (place.machine != nullptr) ++place.machine->counter;
      report_tags(emulated, options.memory_size, options.tags, shown);
    }
  };
  if (options.main_thread_exits) run_without_first_thread(serve);
  serve();
  return 0;
}

}  // namespace quorrix_standin
