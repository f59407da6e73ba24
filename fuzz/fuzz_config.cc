// corvane.ini as anyone might write it: reading and building the tables may fail only
// with a Failure, and a failure's message stays small.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/failure.h"
#include "config/settings.h"
#include "config/text_decode.h"

namespace {

// A failure shown in a message box: the argument list is capped at 2 KiB.
void check_shown(const corvane::Failure& failure) {
  if (failure.arguments().size() > 2048) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    corvane::build_config(bytes);
  } catch (const corvane::Failure& failure) {
    check_shown(failure);
  }
  try {
    corvane::build_config(corvane::decode_system_text(bytes));
  } catch (const corvane::Failure& failure) {
    check_shown(failure);
  }
  return 0;
}
