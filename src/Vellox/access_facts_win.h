// What decides, now, whether this process may open another process's memory on Windows.
// Windows only, for explaining a refused access; nothing here is prose.
#ifndef CORVANE_VELLOX_ACCESS_FACTS_WIN_H_
#define CORVANE_VELLOX_ACCESS_FACTS_WIN_H_

#include <optional>

namespace vellox::os {

struct AccessFacts {
  enum class Privilege { kUnknown, kNotHeld, kHeldNotEnabled, kEnabled };
  // Whether this process runs elevated; nullopt when it cannot be told.
  std::optional<bool> elevated;
  // How this process holds SeDebugPrivilege, which opens any process's memory.
  Privilege debug_privilege = Privilege::kUnknown;
};

// The facts as they are now.
AccessFacts QueryAccessFacts();

}  // namespace vellox::os

#endif  // CORVANE_VELLOX_ACCESS_FACTS_WIN_H_
