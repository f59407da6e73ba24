#include "standin_core.h"

#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "standin_system.h"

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

}  // namespace

const char* usage() {
  return "usage: quorrix-standin [--crc1 HEX] [--crc2 HEX] [--other-crc1 HEX] "
         "[--other-crc2 HEX] [--tags OFFSET] [--rom-name TEXT] "
         "[--memory-pointer memory|zero|after] "
         "[--page-after unmapped|noaccess|readonly|readwrite|reserved|guard] [--fill HEX] "
         "[--data-in executable|library]";
}

std::optional<Options> parse_options(int argc, char** argv, std::string& error) {
  Options options;
  for (int i = 1; i < argc; i += 2) {
    const std::string flag = argv[i];
    if (i + 1 >= argc) {
      error = "missing value";
      return std::nullopt;
    }
    const char* value = argv[i + 1];
    const auto word = [&](std::uint32_t& field) {
      const auto number = parse_number(value, 16, UINT32_MAX);
      if (number) field = static_cast<std::uint32_t>(*number);
      return number.has_value();
    };
    bool good = true;
    if (flag == "--crc1") {
      good = word(options.crc1);
    } else if (flag == "--crc2") {
      good = word(options.crc2);
    } else if (flag == "--other-crc1") {
      good = word(options.other_crc1);
    } else if (flag == "--other-crc2") {
      good = word(options.other_crc2);
    } else if (flag == "--tags") {
      // Entry 19 must start inside the memory; its name field may run past the end.
      const auto number = parse_number(value, 0, kMemorySize - kLastTag * kEntrySize - 1);
      if (number) options.tags = *number;
      good = number.has_value();
    } else if (flag == "--rom-name") {
      options.rom_name = value;
    } else if (flag == "--memory-pointer") {
      const std::string kind = value;
      if (kind == "memory") {
        options.memory_pointer = MemoryPointer::kMemory;
      } else if (kind == "zero") {
        options.memory_pointer = MemoryPointer::kZero;
      } else if (kind == "after") {
        options.memory_pointer = MemoryPointer::kPageAfter;
      } else {
        error = "bad --memory-pointer";
        return std::nullopt;
      }
    } else if (flag == "--page-after") {
      const std::string kind = value;
      if (kind == "unmapped") {
        options.page_after = PageAfter::kUnmapped;
      } else if (kind == "noaccess") {
        options.page_after = PageAfter::kNoAccess;
      } else if (kind == "readonly") {
        options.page_after = PageAfter::kReadOnly;
      } else if (kind == "reserved") {
        options.page_after = PageAfter::kReserved;
      } else if (kind == "guard") {
        options.page_after = PageAfter::kGuard;
      } else if (kind == "readwrite") {
        options.page_after = PageAfter::kReadWrite;
      } else {
        error = "bad --page-after";
        return std::nullopt;
      }
    } else if (flag == "--data-in") {
      const std::string place = value;
      if (place != "executable" && place != "library") {
        error = "bad --data-in";
        return std::nullopt;
      }
      options.data_in_library = place == "library";
    } else if (flag == "--fill") {
      const auto number = parse_number(value, 16, UINT8_MAX);
      if (number) options.fill = static_cast<std::uint8_t>(*number);
      good = number.has_value();
    } else {
      error = "unknown option";
      return std::nullopt;
    }
    if (!good) {
      error = "bad number";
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

int run(const Options& options) {
  EmulatedMemory memory(kMemorySize, options.page_after);
  std::uintptr_t module = module_base();
  const std::string name = executable_name();
  // The module whose base the offsets count from, and the data that lies in it.
  std::string library;
  EmulatorData* data = &g_emulator;
  if (options.data_in_library) data = load_library_data(module, library);
  const char* problem = memory.get() == nullptr       ? "no memory with such a page after it"
                        : data == nullptr             ? "cannot load its library"
                        : module == 0 || name.empty() ? "cannot find its own executable"
                                                      : nullptr;
  if (problem != nullptr) {
    std::fprintf(stderr, "quorrix-standin: setting up: %s\n", problem);
    return 1;
  }
  std::memset(memory.get(), options.fill, kMemorySize);
  const auto* emulated = static_cast<const volatile std::uint8_t*>(memory.get());
  const auto memory_address = reinterpret_cast<std::uintptr_t>(memory.get());
  const std::uintptr_t pointer = options.memory_pointer == MemoryPointer::kZero ? 0
                                 : options.memory_pointer == MemoryPointer::kPageAfter
                                     ? memory_address + kMemorySize
                                     : memory_address;
  *data = {pointer, options.crc1, options.crc2};
  std::uint32_t other_crc1 = options.other_crc1;
  std::uint32_t other_crc2 = options.other_crc2;

  allow_readers();
  Requests requests;

  const auto offset = [&](const void* field) {
    return reinterpret_cast<std::uintptr_t>(field) - module;
  };
  std::printf("[process]\nname = %s\n", name.c_str());
  if (!library.empty()) std::printf("module = %s\n", library.c_str());
  std::printf("base = 0x%" PRIxPTR "\ncrc1 = 0x%" PRIxPTR "\ncrc2 = 0x%" PRIxPTR "\n\n[%08" PRIX32
              "-%08" PRIX32 "]\nname = %s\ntags = 0x%" PRIx64 "\n",
              offset(&data->memory), offset(&data->crc1), offset(&data->crc2), options.crc1,
              options.crc2, options.rom_name.c_str(), options.tags);
  std::printf("# ready pid=%lld module=0x%" PRIxPTR " memory=0x%" PRIxPTR " pointer=%zu\n",
              process_id(), module, memory_address, sizeof(data->memory));
  std::fflush(stdout);

  std::array<std::string, kLastTag - kFirstTag + 1> shown{};
  for (;;) {
    const Request request = requests.wait(kPollInterval);
    if (request == Request::kStop) break;
    if (request == Request::kSwitchRom) {
      std::swap(data->crc1, other_crc1);
      std::swap(data->crc2, other_crc2);
      std::printf("# rom %08" PRIX32 "-%08" PRIX32 "\n", data->crc1, data->crc2);
      std::fflush(stdout);
    }
    if (request == Request::kDropPageAfter) {
      std::printf("# dropped %s\n", memory.drop_page_after() ? "yes" : "no");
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

}  // namespace quorrix_standin
