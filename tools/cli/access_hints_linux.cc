// On Linux: the same user where Yama allows it, or cap_sys_ptrace.
#include "access_hints.h"

#include <filesystem>

#include "Vellox/access_facts_linux.h"
#include "base/exe_dir.h"
#include "base/failure.h"
#include "base/quoted_name.h"
#include "base/utf8.h"

namespace corvane::cli {
namespace {

// The window program beside this one, as the package installs both; its usual place
// when this program's own cannot be told.
std::string window_program() {
  try {
    return utf8_text(executable_directory() / "corvane");
  } catch (const Failure&) {
    return "/usr/bin/corvane";
  }
}

}  // namespace

std::vector<std::string> access_hints() {
  const vellox::os::AccessFacts facts = vellox::os::QueryAccessFacts();
  return {
      "running Corvane as the same user as the emulator, where Yama allows it",
      facts.ptrace_scope
          ? "Yama: /proc/sys/kernel/yama/ptrace_scope is " + *facts.ptrace_scope +
                "; 0 lets a program open the memory of any program of its own user, 1 only of "
                "its own children and of programs that allow it, 2 only with cap_sys_ptrace, 3 "
                "never; this sets 0 until the next boot:" +
                std::string(kCommandIndent) + "sudo sysctl kernel.yama.ptrace_scope=0"
          : "Yama is not active (no /proc/sys/kernel/yama/ptrace_scope), so it adds no limit",
      "the cap_sys_ptrace capability, which opens any program's memory whoever runs it, or "
      "running Corvane as root; this gives the capability to the window program:" +
          std::string(kCommandIndent) + "sudo setcap cap_sys_ptrace+ep " +
          shell_quoted(window_program()),
  };
}

}  // namespace corvane::cli
