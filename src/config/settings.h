// The three settings tables that the rest of Corvane works from.
#ifndef CORVANE_CONFIG_SETTINGS_H_
#define CORVANE_CONFIG_SETTINGS_H_

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace corvane {

// Option name (lower case) -> value text, as read from one section.
using Settings = std::map<std::string, std::string>;

// ROM identifier ("0A1B2C3D-00FF00FF", upper case) -> that ROM section's options.
using SupportedRoms = std::map<std::string, Settings>;

struct Config {
  Settings app_config;      // section "app", empty when the file has none
  Settings process_config;  // section "process"
  SupportedRoms supported_config;
};

// True when `section` names a ROM: 8 hex digits, "-", 8 hex digits, nothing else.
bool is_rom_section(std::string_view section);

// Builds the three tables from the text of an INI file (already decoded to UTF-8).
// Throws Failure for every fault of the file, "MissingSection" ('process',) when there
// is no section "process". Sections that are neither "app", "process" nor a ROM are
// never evaluated, so a bad reference there is harmless.
Config build_config(std::string_view ini_text);

// Reads the file at `path`, decodes it with decode_system_text and builds the tables. A
// file that is missing, cannot be opened, is no regular file or is larger than
// kMaxConfigBytes reads as empty (and therefore fails with MissingSection). A file that
// others than the user running Corvane and root could change is refused first, with
// Failure "UnsafeConfig" (see check_config_owner). Throws Failure.
Config load_config(const std::filesystem::path& path);

// As above; `problem` receives why the file could not be read (as read_regular_file
// words it), or is cleared when it was read.
Config load_config(const std::filesystem::path& path, std::string& problem);

// The value of option `key` of `table` parsed as an integer literal.
// Throws Failure "MissingOption" (key) or "MalformedNumber" (key, value).
std::int64_t option_number(const Settings& table, const std::string& key);

}  // namespace corvane

#endif  // CORVANE_CONFIG_SETTINGS_H_
