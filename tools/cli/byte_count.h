// Amounts of memory as people read them.
#ifndef CORVANE_TOOLS_CLI_BYTE_COUNT_H_
#define CORVANE_TOOLS_CLI_BYTE_COUNT_H_

#include <cstdint>
#include <string>

namespace corvane::cli {

// "512 bytes", "64.0 KiB", "1.5 MiB", "2.0 GiB": one decimal from a KiB on.
std::string byte_count(std::uint64_t bytes);

}  // namespace corvane::cli

#endif  // CORVANE_TOOLS_CLI_BYTE_COUNT_H_
