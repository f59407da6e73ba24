// What follows the configuration message when corvane.ini could not be used, so that a
// first start says what to do: the window's box and corvane-cli say it in these words.
#ifndef CORVANE_CONFIG_CONFIG_WHEREABOUTS_H_
#define CORVANE_CONFIG_CONFIG_WHEREABOUTS_H_

#include <string>

#include "base/failure.h"
#include "config/config_path.h"

namespace corvane {

// The lines (joined by "\n", none at the end) about the search that found `location`:
// - a file was found: "Read: <full path>", and when it could not be read, why (`problem`
//   as load_config words it): "Read: <full path> (not a regular file (directory))";
// - none was: "No <file> was found.",
//   "Corvane looked for <file> in these places, in this order:", each place on
//   a line of its own, "Copy corvane.ini.example to one of these places and fill in your
//   game's offsets." and, when the sample lies where it was shipped, "The example is
//   <full path>.".
std::string config_whereabouts(const std::string& file, const ConfigLocation& location,
                               const std::string& problem);

// Everything under the configuration message about `failure` that tells what to do, in
// blocks parted by an empty line (none at either end; empty when there is nothing):
// - when the failure carries a command that mends it, "To fix it, run:" and the command
//   on a line of its own, as a shell takes it;
// - when the file was searched for (`searched` set), config_whereabouts' lines.
std::string config_advice(const std::string& file, const Failure& failure,
                          const ConfigLocation* searched, const std::string& problem);

}  // namespace corvane

#endif  // CORVANE_CONFIG_CONFIG_WHEREABOUTS_H_
