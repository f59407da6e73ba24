// quorrix-standin: a stand-in for the emulator, for tests and trials on Linux.
//
// It lays out its memory the way Corvane expects of the emulator: a structure in its data
// segment holds a 4-byte pointer to the emulated memory and the two ROM check words, at
// fixed offsets from its module base (the lowest mapping of its executable). On start it
// prints a corvane.ini that finds it, then a "# ready" comment line; afterwards it
// reports every change of the name in tag entries 16 to 19 as a line
//   tag <index>: "<name>"
// It ends on SIGTERM or SIGINT, or when the process that started it is gone.
//
// The emulated memory (64 KiB) is followed by an unmapped guard page, so a tag table
// placed near its end runs into memory that cannot be read or written.
//
// Options, for staging what a real emulator may do:
//   --crc1 HEX, --crc2 HEX     the ROM check words (default 0A1B2C3D, 00FF00FF)
//   --other-crc1 HEX, --other-crc2 HEX
//                              the check words of another ROM (default 5E6F7A8B, 00FF00FF);
//                              on SIGUSR1 the two ROMs swap and it prints "# rom <id>"
//   --tags OFFSET              the tag table's offset in the emulated memory; entry 19's
//                              name field may cross the end of the memory
//   --rom-name TEXT            the ROM section's display name
//   --memory-pointer KIND      what the memory pointer holds: "memory" (default), "zero"
//                              (emulated memory not set up) or "unmapped" (the guard page)
//   --fill HEX                 fill the emulated memory with this byte instead of zeros
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

namespace {

constexpr std::size_t kMemorySize = std::size_t{64} * 1024;
constexpr std::size_t kEntrySize = 60;
constexpr std::size_t kNameSize = 20;
constexpr int kFirstTag = 16;
constexpr int kLastTag = 19;
constexpr std::size_t kGuardSize = 4096;

// What Corvane reads at offsets from the module base. Initialised to non-zero values so
// it lies in the file-backed data segment rather than in .bss.
struct EmulatorData {
  std::uint32_t memory = 1;  // host address of the emulated memory, below 4 GiB
  std::uint32_t crc1 = 1;
  std::uint32_t crc2 = 1;
};

// Global on purpose: it stands for the emulator's static data, which sits at a fixed
// offset from the module base.
EmulatorData g_emulator;

enum class MemoryPointer { kMemory, kZero, kUnmapped };

struct Options {
  std::uint32_t crc1 = 0x0A1B2C3D;
  std::uint32_t crc2 = 0x00FF00FF;
  std::uint32_t other_crc1 = 0x5E6F7A8B;
  std::uint32_t other_crc2 = 0x00FF00FF;
  std::uint64_t tags = 0x1000;
  std::string rom_name = "Stand-in ROM";
  MemoryPointer memory_pointer = MemoryPointer::kMemory;
  std::uint8_t fill = 0;
};

[[noreturn]] void usage_error(const char* problem) {
  std::fprintf(stderr,
               "quorrix-standin: %s\nusage: quorrix-standin [--crc1 HEX] [--crc2 HEX] "
               "[--other-crc1 HEX] [--other-crc2 HEX] [--tags OFFSET] [--rom-name TEXT] "
               "[--memory-pointer memory|zero|unmapped] [--fill HEX]\n",
               problem);
  std::exit(2);
}

std::uint64_t parse_number(const char* text, int base, std::uint64_t max) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(text, &end, base);
  if (errno != 0 || end == text || *end != '\0' || value > max) usage_error("bad number");
  return value;
}

Options parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; i += 2) {
    const std::string flag = argv[i];
    if (i + 1 >= argc) usage_error("missing value");
    const char* value = argv[i + 1];
    if (flag == "--crc1") {
      options.crc1 = static_cast<std::uint32_t>(parse_number(value, 16, UINT32_MAX));
    } else if (flag == "--crc2") {
      options.crc2 = static_cast<std::uint32_t>(parse_number(value, 16, UINT32_MAX));
    } else if (flag == "--other-crc1") {
      options.other_crc1 = static_cast<std::uint32_t>(parse_number(value, 16, UINT32_MAX));
    } else if (flag == "--other-crc2") {
      options.other_crc2 = static_cast<std::uint32_t>(parse_number(value, 16, UINT32_MAX));
    } else if (flag == "--tags") {
      // Entry 19 must start inside the memory; its name field may run past the end.
      options.tags = parse_number(value, 0, kMemorySize - kLastTag * kEntrySize - 1);
    } else if (flag == "--rom-name") {
      options.rom_name = value;
    } else if (flag == "--memory-pointer") {
      const std::string kind = value;
      if (kind == "memory") {
        options.memory_pointer = MemoryPointer::kMemory;
      } else if (kind == "zero") {
        options.memory_pointer = MemoryPointer::kZero;
      } else if (kind == "unmapped") {
        options.memory_pointer = MemoryPointer::kUnmapped;
      } else {
        usage_error("bad --memory-pointer");
      }
    } else if (flag == "--fill") {
      options.fill = static_cast<std::uint8_t>(parse_number(value, 16, UINT8_MAX));
    } else {
      usage_error("unknown option");
    }
  }
  return options;
}

// The lowest mapping of this program's executable file, found the way a debugger would:
// the first line of /proc/self/maps with the executable's device and inode.
std::uintptr_t module_base() {
  struct stat exe {};
  if (::stat("/proc/self/exe", &exe) != 0) return 0;
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    std::uint64_t start = 0;
    unsigned major_id = 0;
    unsigned minor_id = 0;
    std::uint64_t inode = 0;
    if (std::sscanf(line.c_str(), "%" SCNx64 "-%*x %*s %*s %x:%x %" SCNu64, &start, &major_id,
                    &minor_id, &inode) == 4 &&
        makedev(major_id, minor_id) == exe.st_dev && inode == exe.st_ino) {
      return start;
    }
  }
  return 0;
}

// The name field of a tag entry as printed: groups of four bytes put back in order,
// trailing zeros dropped, the rest escaped so that the line stays readable. The field
// must lie wholly in mapped memory.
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

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse_options(argc, argv);

  // MAP_32BIT keeps the address below 4 GiB, so it fits the 4-byte pointer. The page
  // after the memory is unmapped again: a guard that no access through /proc/<pid>/mem
  // can reach (a PROT_NONE page would still be readable there).
  void* memory = ::mmap(nullptr, kMemorySize + kGuardSize, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
  const std::uintptr_t module = module_base();
  if (memory == MAP_FAILED || module == 0 ||
      ::munmap(static_cast<char*>(memory) + kMemorySize, kGuardSize) != 0) {
    std::perror("quorrix-standin: setting up");
    return 1;
  }
  std::memset(memory, options.fill, kMemorySize);
  const auto* emulated = static_cast<const volatile std::uint8_t*>(memory);
  const auto memory_address = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(memory));
  const std::uint32_t pointer = options.memory_pointer == MemoryPointer::kZero ? 0
                                : options.memory_pointer == MemoryPointer::kUnmapped
                                    ? memory_address + kMemorySize
                                    : memory_address;
  g_emulator = {pointer, options.crc1, options.crc2};
  std::uint32_t other_crc1 = options.other_crc1;
  std::uint32_t other_crc2 = options.other_crc2;

  // Lets a debugger-like reader in where Yama restricts ptrace to descendants.
  ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);

  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  sigset_t signals = stop_signals;
  sigaddset(&signals, SIGUSR1);  // load the other ROM
  sigprocmask(SIG_BLOCK, &signals, nullptr);

  const auto offset = [&](const void* field) {
    return reinterpret_cast<std::uintptr_t>(field) - module;
  };
  const std::string name = std::filesystem::read_symlink("/proc/self/exe").filename().string();
  std::printf(
      "[process]\nname = %s\nbase = 0x%" PRIxPTR "\ncrc1 = 0x%" PRIxPTR "\ncrc2 = 0x%" PRIxPTR
      "\n\n[%08" PRIX32 "-%08" PRIX32 "]\nname = %s\ntags = 0x%" PRIx64 "\n",
      name.c_str(), offset(&g_emulator.memory), offset(&g_emulator.crc1), offset(&g_emulator.crc2),
      options.crc1, options.crc2, options.rom_name.c_str(), options.tags);
  std::printf("# ready pid=%d module=0x%" PRIxPTR " memory=0x%" PRIxPTR "\n", ::getpid(), module,
              reinterpret_cast<std::uintptr_t>(memory));
  std::fflush(stdout);

  std::array<std::string, kLastTag - kFirstTag + 1> shown{};
  const pid_t parent = ::getppid();
  const timespec poll_interval{0, 20'000'000};
  for (;;) {
    const int signal = ::sigtimedwait(&signals, nullptr, &poll_interval);
    if ((signal >= 0 && sigismember(&stop_signals, signal) == 1) || ::getppid() != parent) break;
    if (signal == SIGUSR1) {
      std::swap(g_emulator.crc1, other_crc1);
      std::swap(g_emulator.crc2, other_crc2);
      std::printf("# rom %08" PRIX32 "-%08" PRIX32 "\n", g_emulator.crc1, g_emulator.crc2);
      std::fflush(stdout);
    }
    for (int index = kFirstTag; index <= kLastTag; ++index) {
      // An entry crossing the end of the memory is never reported.
      if (options.tags + kEntrySize * index + kNameSize > kMemorySize) continue;
      std::string& last = shown[index - kFirstTag];
      std::string now = decode_name(emulated + options.tags + kEntrySize * index);
      if (now == last) continue;
      last = std::move(now);
      std::printf("tag %d: \"%s\"\n", index, last.c_str());
      std::fflush(stdout);
    }
  }
  return 0;
}
