// The stand-in emulator opened as a Process, the start of the tests of reads and writes
// through Vellox, the platform layer and the hold.
#ifndef CORVANE_TESTS_VELLOX_OPENED_STANDIN_H_
#define CORVANE_TESTS_VELLOX_OPENED_STANDIN_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Vellox/Vellox.h"
#include "emulator/emulator.h"
#include "opened_process.h"
#include "standin.h"

namespace vellox {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kCrc1 = 0xDEADBEEF;

class OpenedStandin : public ::testing::Test {
 protected:
  Address tag_entry(int index) const {
    return standin.memory_base() + standin.tags_offset() +
           static_cast<Address>(corvane::Emulator::kTagEntrySize * index);
  }

  corvane::testing::Standin standin{{.crc1 = kCrc1}};
  Process process = opened(standin.pid());
};

}  // namespace vellox

#endif  // CORVANE_TESTS_VELLOX_OPENED_STANDIN_H_
