// The three settings tables built from corvane.ini.
#include "config/settings.h"

#include "base/failure.h"
#include "base/file_read.h"
#include "config/config_owner.h"
#include "config/ini.h"
#include "config/literal.h"
#include "config/text_decode.h"

namespace corvane {
namespace {

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

}  // namespace

bool is_rom_section(std::string_view section) {
  constexpr std::size_t kHalf = 8;
  if (section.size() != 2 * kHalf + 1 || section[kHalf] != '-') return false;
  for (std::size_t i = 0; i < section.size(); ++i) {
    if (i != kHalf && !is_hex_digit(section[i])) return false;
  }
  return true;
}

Config build_config(std::string_view ini_text) {
  const IniFile ini = IniFile::parse(ini_text);
  ExpansionBudget budget;  // one for the whole file
  Config config;
  if (ini.has_section("app")) config.app_config = ini.table("app", budget);
  config.process_config = ini.table("process", budget);
  for (const std::string& section : ini.sections()) {
    // A later section that differs only in case replaces the earlier one.
    if (is_rom_section(section))
      config.supported_config[upper(section)] = ini.table(section, budget);
  }
  return config;
}

Config load_config(const std::filesystem::path& path) {
  std::string ignored;
  return load_config(path, ignored);
}

Config load_config(const std::filesystem::path& path, std::string& problem) {
  check_config_owner(path);
  FileRead read = read_regular_file(path);
  problem = std::move(read.problem);
  // A file that cannot be read counts as empty, so it fails like one without "process".
  return build_config(decode_system_text(read.bytes.value_or(std::string())));
}

std::int64_t option_number(const Settings& table, const std::string& key) {
  const auto found = table.find(key);
  if (found == table.end()) throw Failure(FailureKind::kMissingOption, {key});
  const auto number = parse_integer_literal(found->second);
  if (!number) throw Failure(FailureKind::kMalformedNumber, {key, found->second});
  return *number;
}

}  // namespace corvane
