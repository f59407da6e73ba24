// Who may change corvane.ini. Whoever can edit it chooses which process, and which
// addresses, Corvane writes into, with the rights of whoever runs Corvane: so the file
// must be changeable only by that user or root.
#ifndef CORVANE_CONFIG_CONFIG_OWNER_H_
#define CORVANE_CONFIG_CONFIG_OWNER_H_

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace corvane {

// What decides who may change a file or a folder: its POSIX permission bits (with the
// sticky bit, 01000) and its owner's user id.
struct Ownership {
  std::uint32_t mode = 0;
  std::uint32_t owner = 0;
};

// A user's name for a message; its id in decimal where it has none.
using UserName = std::function<std::string(std::uint32_t uid)>;

// What makes a file changeable by others, and the command that mends it.
struct OwnershipProblem {
  std::string sentence;  // ends with ": " and `command`; empty when nothing is wrong
  std::string command;   // as a shell takes it
};

// What makes the file at `path` (lying in `folder` with `in_folder`, and itself with
// `file`) changeable by others than user `me` and root, in one sentence that ends with
// the command that mends it; empty when nothing does. The first that applies of:
//   <name> is owned by <user> (uid <n>), not by root or <me's name>, who runs Corvane:
//     chown <me's name> '<path>'     ("not by root, who runs Corvane" when `me` is root)
//   <name> is writable by others (mode 0666): chmod go-w '<path>'
//   the folder of <name> is owned by ... (as for the file, with '<folder>')
//   the folder of <name> is writable by others (mode 0777): chmod go-w '<folder>'
// where <name> is the file name of `path`. A folder writable by others but sticky
// (01777, as /tmp) is fine: there, others cannot rename or remove the file.
OwnershipProblem ownership_problem(const std::filesystem::path& path, const Ownership& file,
                                   const std::filesystem::path& folder, const Ownership& in_folder,
                                   std::uint32_t me, const UserName& user_name);

// Linux: checks the regular file at `path`, the folder that holds it and, when `path` is
// a symbolic link, the file and folder it leads to, for the user this program runs as
// (its effective user id). Throws Failure "UnsafeConfig" (the sentence of
// ownership_problem, and its command as the failure's command) when any of them can be
// changed by someone else. Nothing to check,
// and no throw, when nothing or no regular file lies at `path`: reading it fails anyway.
// Windows: does nothing; who may change a file there is a matter of its ACLs.
void check_config_owner(const std::filesystem::path& path);

}  // namespace corvane

#endif  // CORVANE_CONFIG_CONFIG_OWNER_H_
