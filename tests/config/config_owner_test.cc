// Who may change corvane.ini, decided from owners and mode bits alone.
#include "config/config_owner.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

// Calls ownership_problem with made-up owners and modes, so that no real file, user or root rights
// are needed. The function gets the two paths, the owner and mode of the file and of its folder,
// the user who runs Corvane and a way to turn a uid into a name. It gives back a sentence and the
// command that ends it, both empty-handed cases and refusals being told apart by the sentence.
constexpr std::uint32_t kMe = 1000;
constexpr std::uint32_t kNobody = 65534;
constexpr std::uint32_t kRoot = 0;

// An Ownership is written as mode, then uid. The octal mode includes the file type: 0100644 is a
// regular file with 0644, 040755 a directory with 0755.
struct OwnershipCase {
  const char* label;
  std::uint32_t me;
  Ownership file;
  Ownership folder;
  std::string problem;  // empty: trusted
};

// GoogleTest finds this by argument-dependent lookup and prints the label instead of the raw bytes
// of the case.
void PrintTo(const OwnershipCase& c, std::ostream* out) { *out << c.label; }

class OwnershipProblemTest : public ::testing::TestWithParam<OwnershipCase> {};

TEST_P(OwnershipProblemTest, RefusesWhatOthersCanChange) {
  const OwnershipCase& c = GetParam();
  // Stands in for the system's user list: 0 is root, 1000 is ann and any other uid is nobody.
  const UserName name = [](std::uint32_t uid) {
    return uid == kRoot ? std::string("root") : uid == kMe ? std::string("ann") : "nobody";
  };
  const corvane::OwnershipProblem problem =
      ownership_problem("/opt/it's/corvane.ini", c.file, "/opt/it's", c.folder, c.me, name);
  EXPECT_EQ(problem.sentence, c.problem);
  // The command is the sentence's end, whole, so that a pasted copy does what it says.
  if (!c.problem.empty()) {
    // "ch" fits both commands that the rows expect, chown and chmod.
    EXPECT_TRUE(problem.command.starts_with("ch")) << problem.command;
    EXPECT_TRUE(c.problem.ends_with(": " + problem.command)) << problem.command;
  }
}

// The folder's apostrophe tests the shell quoting: inside single quotes it has to close the quote,
// add an escaped apostrophe and open the quote again, giving '/opt/it'\''s'.
const std::string kFile = "'/opt/it'\\''s/corvane.ini'";
const std::string kFolder = "'/opt/it'\\''s'";

// The owner must be root or the user who runs Corvane, so root accepts root alone. Write
// permission for the group or others is refused, except on a sticky folder such as 041777, where
// users can't replace each other's files; on the file itself the sticky bit excuses nothing. A
// sticky folder doesn't excuse a file owned by someone else either. The file is judged before its
// folder, and only the first problem is told. The mode is shown without the file type: 0101666
// reads 1666.
INSTANTIATE_TEST_SUITE_P(
    Modes, OwnershipProblemTest,
    ::testing::Values(
        OwnershipCase{"OwnFileOwnFolder", kMe, {0100644, kMe}, {040755, kMe}, ""},
        OwnershipCase{"RootsFileRootsFolder", kMe, {0100644, kRoot}, {040755, kRoot}, ""},
        OwnershipCase{"RootRunsTheUsersFile",
                      kRoot,
                      {0100600, kMe},
                      {040700, kMe},
                      "corvane.ini is owned by ann (uid 1000), not by root, who runs "
                      "Corvane: chown root " +
                          kFile},
        OwnershipCase{"WorldWritable",
                      kMe,
                      {0100666, kMe},
                      {040755, kMe},
                      "corvane.ini is writable by others (mode 0666): chmod go-w " + kFile},
        OwnershipCase{"GroupWritable",
                      kRoot,
                      {0100664, kRoot},
                      {040755, kRoot},
                      "corvane.ini is writable by others (mode 0664): chmod go-w " + kFile},
        OwnershipCase{"StickyFileBitIsNoExcuse",
                      kMe,
                      {0101666, kMe},
                      {040755, kMe},
                      "corvane.ini is writable by others (mode 1666): chmod go-w " + kFile},
        OwnershipCase{"OwnedByNobody",
                      kRoot,
                      {0100644, kNobody},
                      {040755, kRoot},
                      "corvane.ini is owned by nobody (uid 65534), not by root, who runs "
                      "Corvane: chown root " +
                          kFile},
        OwnershipCase{
            "FolderWritableByOthers",
            kMe,
            {0100644, kMe},
            {040777, kMe},
            "the folder of corvane.ini is writable by others (mode 0777): chmod go-w " + kFolder},
        OwnershipCase{
            "FolderWritableByItsGroup",
            kMe,
            {0100644, kMe},
            {040775, kMe},
            "the folder of corvane.ini is writable by others (mode 0775): chmod go-w " + kFolder},
        OwnershipCase{"AUserRunsNobodysFile",
                      kMe,
                      {0100644, kNobody},
                      {041777, kRoot},
                      "corvane.ini is owned by nobody (uid 65534), not by root or ann, who runs "
                      "Corvane: chown ann " +
                          kFile},
        OwnershipCase{"StickyFolderAsTmp", kMe, {0100644, kMe}, {041777, kRoot}, ""},
        OwnershipCase{"FolderOwnedByNobody",
                      kRoot,
                      {0100644, kRoot},
                      {040755, kNobody},
                      "the folder of corvane.ini is owned by nobody (uid 65534), not by root, "
                      "who runs Corvane: chown root " +
                          kFolder},
        OwnershipCase{"TheFileComesFirst",
                      kMe,
                      {0100666, kMe},
                      {040777, kMe},
                      "corvane.ini is writable by others (mode 0666): chmod go-w " + kFile}),
    [](const auto& test) { return std::string(test.param.label); });

}  // namespace
}  // namespace corvane
