// What a name update did, in the words the operator reads: the window's status bar and
// corvane-cli write say it alike, after "Player N: ".
#ifndef CORVANE_OUTCOME_TEXT_H_
#define CORVANE_OUTCOME_TEXT_H_

#include <string>

#include "base/failure.h"
#include "emulator.h"

namespace corvane {

// "name written." for kWritten; otherwise "not written: " and the reason, for example
// "not written: no supported ROM.".
std::string describe_outcome(WriteOutcome outcome);

// "not written: " and the reason for a write that `failure` stopped before any byte.
std::string describe_write_failure(const Failure& failure);

}  // namespace corvane

#endif  // CORVANE_OUTCOME_TEXT_H_
