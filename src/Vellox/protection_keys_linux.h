// Memory protection keys (x86 PKU): a mapping carries a key, and each thread's PKRU
// register says which keys it may not access or write, whatever the mapping's
// protection says. Linux only.
#ifndef CORVANE_VELLOX_PROTECTION_KEYS_LINUX_H_
#define CORVANE_VELLOX_PROTECTION_KEYS_LINUX_H_

#include <sys/types.h>

#include <cstdint>
#include <optional>

namespace vellox::os {

// True when PKRU value `rights` denies writes to key `key` (0 to 15): its access-disable
// bit (2 * key) or its write-disable bit (2 * key + 1) is set.
constexpr bool KeyDeniesWrites(std::uint32_t rights, unsigned key) {
  return key < 16 && ((rights >> (2 * key)) & 3U) != 0;
}

// The PKRU value of thread `tid`, which this thread traces and holds stopped, from its
// saved register state (PTRACE_GETREGSET, NT_X86_XSTATE); nullopt where the CPU or the
// system has no protection keys, or it cannot be read.
std::optional<std::uint32_t> ReadKeyRights(pid_t tid);

}  // namespace vellox::os

#endif  // CORVANE_VELLOX_PROTECTION_KEYS_LINUX_H_
