#include "Vellox/protection_keys_linux.h"

#include <elf.h>
#include <sys/ptrace.h>
#include <sys/uio.h>

#include <cstddef>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace vellox::os {

namespace {

// Where PKRU lies in the standard XSAVE layout that ptrace gives, and how large that
// layout is.
struct XsaveLayout {
  std::size_t pkru_offset = 0;
  std::size_t size = 0;
};

#if defined(__x86_64__) || defined(__i386__)

// Nullopt unless the CPU has protection keys and the system turned them on.
std::optional<XsaveLayout> xsave_layout() {
  constexpr unsigned kOspkeBit = 1U << 4;  // CPUID.(7,0):ECX: the system enabled PKU
  constexpr unsigned kPkruComponent = 9;
  unsigned eax = 0;
  unsigned ebx = 0;
  unsigned ecx = 0;
  unsigned edx = 0;
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0 || (ecx & kOspkeBit) == 0) {
    return std::nullopt;
  }
  XsaveLayout layout;
  if (__get_cpuid_count(0xD, 0, &eax, &ebx, &ecx, &edx) == 0) return std::nullopt;
  layout.size = ecx;  // the largest layout the CPU supports
  if (__get_cpuid_count(0xD, kPkruComponent, &eax, &ebx, &ecx, &edx) == 0 || eax < 4) {
    return std::nullopt;
  }
  layout.pkru_offset = ebx;
  if (layout.pkru_offset + 4 > layout.size) return std::nullopt;
  return layout;
}

#else

std::optional<XsaveLayout> xsave_layout() { return std::nullopt; }

#endif

}  // namespace

std::optional<std::uint32_t> ReadKeyRights(pid_t tid) {
  // Asked once: a CPU without keys costs a held thread nothing.
  static const std::optional<XsaveLayout> layout = xsave_layout();
  if (!layout) return std::nullopt;
  std::vector<std::uint8_t> state(layout->size);
  iovec into{state.data(), state.size()};
  if (::ptrace(PTRACE_GETREGSET, tid, reinterpret_cast<void*>(NT_X86_XSTATE), &into) != 0) {
    return std::nullopt;
  }
  // The XSAVE header's component bitmap, after the 512-byte legacy area: a component
  // whose bit is clear is in its initial state, all zeros (no key denied).
  constexpr std::size_t kHeaderAt = 512;
  constexpr std::uint64_t kPkruBit = std::uint64_t{1} << 9;
  std::uint64_t present = 0;
  if (into.iov_len < kHeaderAt + sizeof present) return std::nullopt;
  std::memcpy(&present, state.data() + kHeaderAt, sizeof present);
  if ((present & kPkruBit) == 0) return 0;
  if (into.iov_len < layout->pkru_offset + 4) return std::nullopt;
  std::uint32_t rights = 0;
  std::memcpy(&rights, state.data() + layout->pkru_offset, sizeof rights);
  return rights;
}

}  // namespace vellox::os
