// What decides, now, whether this process may open another process's memory on Linux.
// Linux only, for explaining a refused access; nothing here is prose.
#ifndef CORVANE_VELLOX_ACCESS_FACTS_LINUX_H_
#define CORVANE_VELLOX_ACCESS_FACTS_LINUX_H_

#include <optional>
#include <string>

namespace vellox::os {

struct AccessFacts {
  // The first line of Yama's kernel.yama.ptrace_scope; nullopt when Yama is not active
  // (the setting is missing, unreadable or empty).
  std::optional<std::string> ptrace_scope;
};

// The facts as they are now.
AccessFacts QueryAccessFacts();

}  // namespace vellox::os

#endif  // CORVANE_VELLOX_ACCESS_FACTS_LINUX_H_
