// What the stand-in helper does differently on each system; one file per system.
#ifndef CORVANE_TESTS_SUPPORT_STANDIN_CONTROL_H_
#define CORVANE_TESTS_SUPPORT_STANDIN_CONTROL_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace corvane::testing {

class ChildProcess;

namespace standin_control {

// The file name a copy of the stand-in called `name` must have to run.
std::string executable_file_name(const std::string& name);

// Asks the running stand-in to load its other ROM; false when it cannot be asked.
bool request_rom_switch(ChildProcess& child);

// Asks the running stand-in to remove the page after its memory; false when it cannot be
// asked.
bool request_page_drop(ChildProcess& child);

// Asks the running stand-in to report how long its extra threads stood still; false when
// it cannot be asked.
bool request_pause_report(ChildProcess& child);

// Asks the running stand-in to execute its program again; false when it cannot be asked
// (on Windows it cannot).
bool request_execute_again(ChildProcess& child);

// Up to `size` bytes of the memory of process `pid` from `address` on; shorter where the
// range runs into memory that cannot be read, empty when the process cannot be read.
std::vector<std::uint8_t> read_memory(int pid, std::uint64_t address, std::size_t size);

// Writes `bytes` into the memory of process `pid` at `address`; false when not all of
// them could be written.
bool write_memory(int pid, std::uint64_t address, const std::vector<std::uint8_t>& bytes);

}  // namespace standin_control
}  // namespace corvane::testing

#endif  // CORVANE_TESTS_SUPPORT_STANDIN_CONTROL_H_
