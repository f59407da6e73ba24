// Windows: who may change a file is a matter of its ACLs, which Corvane does not judge.
#include "config/config_owner.h"

namespace corvane {

void check_config_owner(const std::filesystem::path& /*path*/) {}

}  // namespace corvane
