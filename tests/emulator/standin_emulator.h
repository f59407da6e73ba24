// The stand-in emulator as the emulator view's tests use it: a private copy per test and
// an Emulator configured from what it printed.
#ifndef CORVANE_TESTS_EMULATOR_STANDIN_EMULATOR_H_
#define CORVANE_TESTS_EMULATOR_STANDIN_EMULATOR_H_

#include <cstdint>
#include <string>

#include "config/settings.h"
#include "emulator/emulator.h"
#include "private_name.h"
#include "standin.h"
#include "test_names.h"

namespace corvane::emulator_test {

using corvane::testing::image_name;
using corvane::testing::private_name;
using corvane::testing::Standin;
using corvane::testing::StandinOptions;

// Options for a private stand-in copy with the first check word `crc1`.
inline StandinOptions options(std::uint32_t crc1 = 0x0A1B2C3D) {
  StandinOptions result;
  result.crc1 = crc1;
  result.program_name = private_name();
  return result;
}

// An Emulator configured with `config`.
inline Emulator emulator_for(const Config& config) {
  return Emulator(config.process_config, config.supported_config);
}

// An Emulator configured with the corvane.ini the stand-in printed.
inline Emulator emulator_for(const Standin& standin) {
  return emulator_for(build_config(standin.ini_text()));
}

}  // namespace corvane::emulator_test

#endif  // CORVANE_TESTS_EMULATOR_STANDIN_EMULATOR_H_
