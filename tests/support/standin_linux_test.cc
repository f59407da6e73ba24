// The stand-in's realistic layout as a search meets it in /proc/<pid>/maps on Linux.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "standin.h"

namespace corvane::testing {
namespace {

struct Mapping {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::string permissions;
  std::uint64_t inode = 0;
  std::string path;  // empty for an anonymous mapping

  bool holds(std::uint64_t address) const { return address >= start && address < end; }
};

std::vector<Mapping> mappings(int pid) {
  std::vector<Mapping> all;
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  for (std::string line; std::getline(maps, line);) {
    Mapping mapping;
    char permissions[5] = {};
    int path_at = 0;
    if (std::sscanf(line.c_str(), "%" SCNx64 "-%" SCNx64 " %4s %*x %*s %" SCNu64 " %n",
                    &mapping.start, &mapping.end, permissions, &mapping.inode, &path_at) < 4) {
      continue;
    }
    mapping.permissions = permissions;
    if (path_at > 0) mapping.path = line.substr(static_cast<std::size_t>(path_at));
    all.push_back(mapping);
  }
  return all;
}

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The mappings of the file whose path ends in `file_name`, lowest first.
std::vector<Mapping> mappings_of(const std::vector<Mapping>& all, const std::string& file_name) {
  std::vector<Mapping> found;
  for (const Mapping& mapping : all) {
    if (ends_with(mapping.path, "/" + file_name)) found.push_back(mapping);
  }
  return found;
}

std::uint64_t read_pointer(const Standin& standin, std::uint64_t address) {
  const std::vector<std::uint8_t> bytes = standin.read_memory(address, standin.pointer_size());
  std::uint64_t value = 0;
  for (std::size_t i = bytes.size(); i-- > 0;) value = value << 8 | bytes[i];
  return value;
}

// Its data lies in the file-backed data of the versioned library, whose lowest mapping is
// the module base, and its memory pointer points into a larger anonymous mapping, not at
// its start.
TEST(StandinRealisticLinuxTest, ItsDataAndMemoryLieAsARealEmulatorsDo) {
  const Standin standin({.extra_args = {"--layout", "realistic"}});
  const std::vector<Mapping> all = mappings(standin.pid());
  const std::vector<Mapping> machine = mappings_of(all, "libquorrix-machine.so.1.0.0");
  ASSERT_FALSE(machine.empty());
  EXPECT_EQ(machine.front().start, standin.module_base());
  const std::uint64_t pointer_at = standin.module_base() + standin.base_offset();
  EXPECT_TRUE(std::any_of(machine.begin(), machine.end(), [&](const Mapping& m) {
    return m.holds(pointer_at) && m.permissions.starts_with("rw");
  }));

  const std::uint64_t memory = read_pointer(standin, pointer_at);
  EXPECT_EQ(memory, standin.memory_base());
  const auto around = std::find_if(all.begin(), all.end(), [&](const Mapping& m) {
    return m.holds(memory) && m.path.empty() && m.inode == 0;
  });
  ASSERT_NE(around, all.end());
  EXPECT_TRUE(around->permissions.starts_with("rw"));
  EXPECT_GT(memory, around->start);
  EXPECT_EQ((memory - around->start) % 4096, 0U);
  EXPECT_GT(around->end - around->start, Standin::kMemorySize);
  EXPECT_GE(around->end, memory + Standin::kMemorySize);
}

// The decoy library's read-only data holds a second table of the names, and the
// executable's writable data a pointer to that table's start.
TEST(StandinRealisticLinuxTest, ADecoyTableOfTheNamesLiesInReadOnlyData) {
  const Standin standin({.extra_args = {"--layout", "realistic", "--name", "Ann"}});
  const std::vector<Mapping> all = mappings(standin.pid());
  const std::vector<std::uint8_t> ann = {0, 'n', 'n', 'A'};
  std::uint64_t table = 0;
  for (const Mapping& mapping : mappings_of(all, "libquorrix-decoy.so")) {
    if (mapping.permissions != "r--p") continue;
    const std::vector<std::uint8_t> bytes =
        standin.read_memory(mapping.start, mapping.end - mapping.start);
    for (std::size_t at = 16 * 60; table == 0 && at + 4 <= bytes.size(); at += 4) {
      if (std::equal(ann.begin(), ann.end(), bytes.begin() + at))
        table = mapping.start + at - 16 * 60;
    }
  }
  ASSERT_NE(table, 0U) << "no read-only page of the decoy holds the name";

  const std::vector<Mapping> executable = mappings_of(all, "quorrix-standin");
  bool pointed_at = false;
  for (const Mapping& mapping : executable) {
    if (!mapping.permissions.starts_with("rw")) continue;
    for (std::uint64_t at = mapping.start; !pointed_at && at < mapping.end;
         at += standin.pointer_size()) {
      pointed_at = read_pointer(standin, at) == table;
    }
  }
  EXPECT_TRUE(pointed_at) << "no word of the executable's writable data points at the table";
}

}  // namespace
}  // namespace corvane::testing
