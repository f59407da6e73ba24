// On Windows: the same user and elevation, or SeDebugPrivilege.
#include "access_hints.h"

#include "Vellox/access_facts_win.h"

namespace corvane::cli {

std::vector<std::string> access_hints() {
  const vellox::os::AccessFacts facts = vellox::os::QueryAccessFacts();
  using Privilege = vellox::os::AccessFacts::Privilege;
  // An empty optional means the elevation is unknown, so presence is tested before the value is
  // read; an optional that holds false gives "no".
  const std::string elevated = !facts.elevated ? "cannot be told" : *facts.elevated ? "yes" : "no";
  // Stays as it is for kUnknown; each other state replaces it.
  std::string debug = "unknown";
  switch (facts.debug_privilege) {
    case Privilege::kUnknown:
      break;
    case Privilege::kNotHeld:
      debug = "not held";
      break;
    case Privilege::kHeldNotEnabled:
      debug = "held but not enabled";
      break;
    case Privilege::kEnabled:
      debug = "enabled";
      break;
  }
  // Neither hint carries a command to paste; each ends with the state worked out above.
  return {
      "running Corvane as the same user as the emulator, and elevated (Run as administrator) "
      "when the emulator runs elevated; Corvane runs elevated now: " +
          elevated,
      "running Corvane as an administrator with SeDebugPrivilege enabled, which opens any "
      "program's memory whoever runs it; Corvane's SeDebugPrivilege now: " +
          debug,
  };
}

}  // namespace corvane::cli
