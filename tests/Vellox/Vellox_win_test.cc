// Vellox on Windows against this test program itself: the search by its executable's
// name, and the whole way from the search to memory access.
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "Vellox/Vellox.h"
#include "own_executable_win.h"

namespace vellox::os {
namespace {

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

struct NameCase {
  const char* label;
  std::string (*configured)(const std::string& stem);  // from the program's name sans .exe
  bool found;
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.label; }

class FindSelf : public ::testing::TestWithParam<NameCase> {};

// Matching is by the whole file name, case-sensitively, with ".exe" added only when
// missing.
TEST_P(FindSelf, ByItsExecutableName) {
  const std::filesystem::path own = own_executable();
  const std::string name = GetParam().configured(own.stem().string());

  Vellox vellox;
  if (GetParam().found) {
    const Process& found = vellox.get_process_by_name(name);
    EXPECT_EQ(found.pid, static_cast<std::int64_t>(::GetCurrentProcessId()));
    EXPECT_EQ(found.name, own.filename().string());
  } else {
    EXPECT_THROW(vellox.get_process_by_name(name), VelloxError) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, FindSelf,
    ::testing::Values(
        NameCase{"name.exe", [](const std::string& stem) { return stem + ".exe"; }, true},
        NameCase{"name", [](const std::string& stem) { return stem; }, true},
        NameCase{"NAME.EXE", [](const std::string& stem) { return upper(stem) + ".EXE"; }, false},
        NameCase{"name.EXE", [](const std::string& stem) { return stem + ".EXE"; }, false}));

// The whole way from the search to memory access, on this process's own buffers.
TEST(OpenProcessAgain, TheSearchsHandleReopenedReadsAndWritesThisProcess) {
  Vellox vellox;
  Process& self = vellox.get_process_by_name(own_executable().filename().string());
  self.open();
  const std::array<std::uint8_t, 4> source = {0x11, 0x22, 0x33, 0x44};
  std::array<std::uint8_t, 4> target = {};

  EXPECT_EQ(self.read(address_of(source.data())), 0x44332211u);
  EXPECT_EQ(self.readByte(address_of(source.data()), 4),
            std::vector<std::uint8_t>(source.begin(), source.end()));
  self.writeByte(address_of(target.data()), {0xAA, 0xBB, 0xCC});
  EXPECT_EQ(target, (std::array<std::uint8_t, 4>{0xAA, 0xBB, 0xCC, 0x00}));
  ASSERT_FALSE(self.get_modules().empty());
  EXPECT_EQ(self.get_modules().front(), address_of(::GetModuleHandleW(nullptr)))
      << "the executable's module comes first";
}

}  // namespace
}  // namespace vellox::os
