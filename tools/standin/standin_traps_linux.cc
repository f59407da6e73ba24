#include <fcntl.h>
#include <linux/userfaultfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "standin_traps.h"

namespace quorrix_standin {

namespace {

// The key's rights are set for the calling thread; threads started afterwards inherit
// them, so the stand-in guards its memory before it starts any.
bool deny_with_protection_key(void* memory, std::size_t size) {
  const int key = ::pkey_alloc(0, PKEY_DISABLE_WRITE);
  return key >= 0 && ::pkey_mprotect(memory, size, PROT_READ | PROT_WRITE, key) == 0;
}

// The descriptor stays open and unread for the program's life: every write to the
// memory, its own or another's, waits for an answer that never comes.
bool write_protect_unanswered(void* memory, std::size_t size) {
  const int fault_handler = static_cast<int>(::syscall(SYS_userfaultfd, O_CLOEXEC | O_NONBLOCK));
  if (fault_handler < 0) return false;
  uffdio_api api{};
  api.api = UFFD_API;
  api.features = UFFD_FEATURE_PAGEFAULT_FLAG_WP;
  const uffdio_range range{reinterpret_cast<std::uintptr_t>(memory), size};
  uffdio_register registration{};
  registration.range = range;
  registration.mode = UFFDIO_REGISTER_MODE_WP;
  uffdio_writeprotect protect{};
  protect.range = range;
  protect.mode = UFFDIO_WRITEPROTECT_MODE_WP;
  if (::ioctl(fault_handler, UFFDIO_API, &api) != 0 ||
      ::ioctl(fault_handler, UFFDIO_REGISTER, &registration) != 0 ||
      ::ioctl(fault_handler, UFFDIO_WRITEPROTECT, &protect) != 0) {
    ::close(fault_handler);
    return false;
  }
  return true;
}

}  // namespace

bool guard_writes(void* memory, std::size_t size, WriteGuard guard) {
  switch (guard) {
    case WriteGuard::kProtectionKey:
      return deny_with_protection_key(memory, size);
    case WriteGuard::kFaultHandler:
      return write_protect_unanswered(memory, size);
    case WriteGuard::kNone:
      break;
  }
  return true;
}

bool add_mappings(std::size_t count) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  for (std::size_t i = 0; i < count; ++i) {
    const int protection = i % 2 == 0 ? PROT_READ : PROT_READ | PROT_WRITE;
    // Never unmapped: they live as long as the program.
    if (::mmap(nullptr, page, protection, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) == MAP_FAILED) {
      return false;
    }
  }
  return true;
}

void run_without_first_thread(const std::function<void()>& rest) {
  std::thread([&rest] {
    // Ready only once the first thread is a zombie, as an emulator that ended it is.
    for (;;) {
      std::ifstream stat("/proc/self/stat");
      const std::string line((std::istreambuf_iterator<char>(stat)), {});
      const std::size_t comm_end = line.rfind(") ");
      if (comm_end != std::string::npos && line.compare(comm_end + 2, 1, "Z") == 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    rest();
    std::exit(0);
  }).detach();
  // The thread's own exit, not pthread_exit: nothing on its stack is unwound, and `rest`
  // goes on using it.
  for (;;) ::syscall(SYS_exit, 0);
}

}  // namespace quorrix_standin
