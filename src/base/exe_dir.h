// Where the running program's executable lies.
#ifndef CORVANE_BASE_EXE_DIR_H_
#define CORVANE_BASE_EXE_DIR_H_

#include <filesystem>

namespace corvane {

// The directory that holds this program's executable.
// Throws Failure "ExecutablePathUnknown" () when the platform cannot tell.
std::filesystem::path executable_directory();

}  // namespace corvane

#endif  // CORVANE_BASE_EXE_DIR_H_
