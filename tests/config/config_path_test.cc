// Which corvane.ini the programs read: the places in order, and the first that holds
// anything wins.
#include "config/config_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/failure.h"
#include "config/settings.h"
#include "temp_dir.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The environment of a case, with "@" standing for the test's temporary folder.
struct SearchCase {
  const char* name;
  std::map<std::string, std::string> env;  // variables not listed are unset
  // Relative to the temporary folder and without "@": the test joins each entry to the root
  // itself.
  std::vector<std::string> present;        // files made (".../" at the end: a folder)
  std::optional<std::string> expected;     // the path read; nullopt: none found
};

// Edits its own copy of the text. After a replacement the search starts again from the beginning,
// so the root must hold no "@" itself, or the loop would keep finding it. With root /tmp/t,
// "relative:@/a:@/b" becomes "relative:/tmp/t/a:/tmp/t/b".
std::string expand(std::string text, const fs::path& root) {
  for (std::size_t at; (at = text.find('@')) != std::string::npos;) {
    text.replace(at, 1, root.string());
  }
  return text;
}

class ConfigSearch : public ::testing::TestWithParam<SearchCase> {};

#ifdef _WIN32
// In the first case both variables are set and a file lies under each, yet nothing is found:
// neither variable adds a place on Windows.
const SearchCase kCases[] = {
    {"BesideTheExeOnly",
     {{"XDG_CONFIG_HOME", "@/home"}, {"HOME", "@/user"}},
     {"home/corvane/corvane.ini", "user/.config/corvane/corvane.ini"},
     std::nullopt},
    {"BesideTheExe", {{"XDG_CONFIG_HOME", "@/home"}}, {"exe/corvane.ini"}, "@/exe/corvane.ini"},
};
#else
// A relative or empty XDG_CONFIG_HOME counts as unset, so $HOME/.config takes its place. A
// relative entry in XDG_CONFIG_DIRS is passed over, while the absolute ones after it still count.
// The directory case pins that a place is taken because something exists there, not because it is
// a regular file.
const SearchCase kCases[] = {
    {"BesideTheExeWinsOverXdgConfigHome",
     {{"XDG_CONFIG_HOME", "@/home"}, {"XDG_CONFIG_DIRS", "@/a"}},
     {"exe/corvane.ini", "home/corvane/corvane.ini", "a/corvane/corvane.ini"},
     "@/exe/corvane.ini"},
    {"XdgConfigHomeWinsOverXdgConfigDirs",
     {{"XDG_CONFIG_HOME", "@/home"}, {"XDG_CONFIG_DIRS", "@/a"}},
     {"home/corvane/corvane.ini", "a/corvane/corvane.ini"},
     "@/home/corvane/corvane.ini"},
    {"XdgConfigDirsInOrder",
     {{"XDG_CONFIG_HOME", "@/home"}, {"XDG_CONFIG_DIRS", "relative:@/a:@/b"}},
     {"a/corvane/corvane.ini", "b/corvane/corvane.ini"},
     "@/a/corvane/corvane.ini"},
    {"LaterXdgConfigDir",
     {{"XDG_CONFIG_DIRS", "@/a:@/b"}},
     {"b/corvane/corvane.ini"},
     "@/b/corvane/corvane.ini"},
    {"RelativeXdgConfigHomeMeansHomeConfig",
     {{"XDG_CONFIG_HOME", "home"}, {"HOME", "@/user"}, {"XDG_CONFIG_DIRS", "@/a"}},
     {"home/corvane/corvane.ini", "user/.config/corvane/corvane.ini", "a/corvane/corvane.ini"},
     "@/user/.config/corvane/corvane.ini"},
    {"EmptyXdgConfigHomeMeansHomeConfig",
     {{"XDG_CONFIG_HOME", ""}, {"HOME", "@/user"}},
     {"user/.config/corvane/corvane.ini"},
     "@/user/.config/corvane/corvane.ini"},
    {"ADirectoryBesideTheExeIsTakenWithoutFallThrough",
     {{"XDG_CONFIG_HOME", "@/home"}},
     {"exe/corvane.ini/", "home/corvane/corvane.ini"},
     "@/exe/corvane.ini"},
    {"NoneFound", {{"XDG_CONFIG_HOME", "@/home"}, {"XDG_CONFIG_DIRS", "@/a"}}, {}, std::nullopt},
};
#endif

TEST_P(ConfigSearch, ReadsTheFirstPlaceThatHoldsAnything) {
  const SearchCase& c = GetParam();
  const TempDir dir;
  const fs::path root = dir.path();
  // Made even when the case puts nothing beside the executable, so an empty folder, not an absent
  // one, is passed over.
  fs::create_directories(root / "exe");
  for (const std::string& entry : c.present) {
    if (entry.ends_with('/')) {
      fs::create_directories(root / entry);
    } else {
      fs::create_directories((root / entry).parent_path());
      dir.write(entry, "[process]\nname = emu\n");
    }
  }
  // Must stay alive and unchanged during the call below: the lookup hands out c_str() pointers
  // into these strings.
  std::map<std::string, std::string> env;
  for (const auto& [name, value] : c.env) env[name] = expand(value, root);

  const ConfigLocation location =
      locate_config(config_candidates(root / "exe", "corvane.ini", [&](const char* name) {
        // Answers as getenv does: null for a variable the case does not list, which keeps an unset
        // variable distinct from an empty one.
        const auto found = env.find(name);
        return found == env.end() ? nullptr : found->second.c_str();
      }));

  EXPECT_EQ(location.found, c.expected.has_value());
  // With nothing found, the path still names the place beside the executable instead of being
  // empty.
  EXPECT_EQ(location.path,
            c.expected ? fs::path(expand(*c.expected, root)) : root / "exe" / "corvane.ini");
  EXPECT_EQ(location.tried.front(), root / "exe" / "corvane.ini");
}

INSTANTIATE_TEST_SUITE_P(Places, ConfigSearch, ::testing::ValuesIn(kCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

#ifndef _WIN32
TEST(ConfigSearchPlaces, AreBesideTheExeThenHomeThenEachSystemFolder) {
  // Split at the colons, "/x::y:/z" gives "/x", "", "y" and "/z". The empty and the relative entry
  // are dropped, which leaves two system folders after the home place.
  const std::map<std::string, std::string> env = {{"HOME", "/home/u"},
                                                  {"XDG_CONFIG_DIRS", "/x::y:/z"}};
  const auto places = config_candidates("/opt/c", "corvane.ini", [&](const char* name) {
    const auto found = env.find(name);
    return found == env.end() ? nullptr : found->second.c_str();
  });
  EXPECT_EQ(places,
            (std::vector<fs::path>{"/opt/c/corvane.ini", "/home/u/.config/corvane/corvane.ini",
                                   "/x/corvane/corvane.ini", "/z/corvane/corvane.ini"}));
  // With no variable set there is no home place at all, and /etc/xdg is the one system folder.
  const auto defaults = config_candidates("/opt/c", "corvane.ini",
                                          [](const char*) -> const char* { return nullptr; });
  EXPECT_EQ(defaults,
            (std::vector<fs::path>{"/opt/c/corvane.ini", "/etc/xdg/corvane/corvane.ini"}));
}
#endif

// A directory found first fails to read as it did before, rather than falling through.
TEST(ConfigSearchFailure, ADirectoryTakenFailsAsMissing) {
  const TempDir dir;
  fs::create_directories(dir.path() / "corvane.ini");
  const ConfigLocation location = locate_config(std::vector<fs::path>{dir.path() / "corvane.ini"});
  ASSERT_TRUE(location.found);
  try {
    load_config(location.path);
    ADD_FAILURE() << "a directory read as a configuration";
  } catch (const Failure& failure) {
    // The directory gets no kind of its own here: it fails like a file that lacks [process].
    EXPECT_EQ(failure.kind(), FailureKind::kMissingSection);
  }
}

}  // namespace
}  // namespace corvane
