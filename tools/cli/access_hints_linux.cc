// On Linux: the same user where Yama allows it, or cap_sys_ptrace.
#include "access_hints.h"

#include "Vellox/refusal.h"

namespace corvane::cli {

std::vector<std::string> access_hints() {
  const vellox::AccessFacts facts = vellox::access_facts();
  return {
      "running Corvane as the same user as the emulator, where Yama allows it",
      facts.ptrace_scope
          ? "Yama: /proc/sys/kernel/yama/ptrace_scope is " + *facts.ptrace_scope +
                "; 0 lets a program open the memory of any program of its own user, 1 only of "
                "its own children and of programs that allow it, 2 only with cap_sys_ptrace, 3 "
                "never (change it with: sudo sysctl kernel.yama.ptrace_scope=0)"
          : "Yama is not active (no /proc/sys/kernel/yama/ptrace_scope), so it adds no limit",
      "the cap_sys_ptrace capability, which opens any program's memory whoever runs it "
      "(sudo setcap cap_sys_ptrace+ep <path of corvane>), or running Corvane as root",
  };
}

}  // namespace corvane::cli
