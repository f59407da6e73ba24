// Telling a process that Wine runs from the others, and finding the Windows program's
// image in its maps file, on maps text shaped like what Wine's processes show.
#include "Vellox/wine_image_linux.h"

#include <fcntl.h>
#include <sys/sysmacros.h>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace vellox::os {
namespace {

TEST(IsWineLoader, TellsTheLoaderByItsFileNameInAnyFolder) {
  struct Case {
    const char* exe;
    bool loader;
  };
  const std::vector<Case> cases = {
      {"/usr/lib/wine/wine", true},
      {"/usr/lib/wine/wine64", true},
      {"/usr/lib/wine/wine-preloader", true},
      {"/opt/wine-staging/bin/wine64-preloader", true},
      {"wine64", true},
      {"/usr/lib/wine/wineserver64", false},  // Wine's server is an ordinary program
      {"/usr/bin/wineserver", false},
      {"/usr/bin/winedbg", false},
      {"/home/al/wine64.exe", false},
      {"/home/al/mywine", false},
      {"/usr/lib/wine64/emu", false},  // a folder named like the loader
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsWineLoader(c.exe), c.loader) << c.exe;
}

struct MapsCase {
  const char* layout;
  std::string maps;
  std::optional<Address> base;  // nullopt: no image
  std::string path;
};

// Lines as a 32-bit Wine process shows them: the preloader's reservations, the image at
// its usual base with its sections, then the DLLs high up.
const char* const k32Bit =
    "00010000-00110000 ---p 00000000 00:00 0 \n"
    "00110000-00111000 r--s 00000000 08:01 393304                     "
    "/usr/share/wine/nls/l_intl.nls\n"
    "00400000-00401000 r--p 00000000 08:01 1441853                    "
    "/home/al/.wine/drive_c/Quorrix/quorrix.exe\n"
    "00401000-0052a000 r-xp 00001000 08:01 1441853                    "
    "/home/al/.wine/drive_c/Quorrix/quorrix.exe\n"
    "0052a000-0061c000 rw-p 00000000 00:00 0 \n"
    "7b000000-7b001000 r--p 00000000 08:01 1311012                    "
    "/usr/lib/i386-linux-gnu/wine/i386-windows/kernelbase.dll\n"
    "7bc00000-7bc01000 r--p 00000000 08:01 1311040                    "
    "/usr/lib/i386-linux-gnu/wine/i386-windows/ntdll.dll\n"
    "7d000000-7d001000 r--p 00000000 08:01 1310745                    "
    "/usr/lib/wine/wine-preloader\n"
    "f7d00000-f7d22000 r--p 00000000 08:01 1310900                    "
    "/usr/lib/i386-linux-gnu/libc.so.6\n";

// As a 64-bit Wine process shows them: NLS files and DLLs below the image.
const char* const k64Bit =
    "00010000-00012000 r--s 00000000 fe:00 1114686                    "
    "/usr/share/wine/nls/l_intl.nls\n"
    "00320000-00331000 r--s 00000000 fe:00 14886290                   "
    "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/apisetschema.dll\n"
    "7b000000-7b001000 r--p 00000000 fe:00 14886300                   "
    "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/kernelbase.dll\n"
    "7d000000-7d001000 r--p 00000000 fe:00 9954814                    /usr/lib/wine/wine64\n"
    "7ffe0000-7ffe1000 r--s 00000000 00:1a 77                         "
    "/tmp/wine-cP4Rdr/server-fe00-a981d3/tmpmap-f24e0f81 (deleted)\n"
    "140000000-140001000 r--p 00000000 fe:00 11108778                 "
    "/home/al/.wine/drive_c/emu/emu.exe\n"
    "140001000-1400a3000 r-xp 00000000 00:00 0 \n"
    "1400a3000-1400a5000 rw-p 00000000 00:00 0 \n"
    "1400b5000-1400bf000 r--p 000b3000 fe:00 11108778                 "
    "/home/al/.wine/drive_c/emu/emu.exe\n"
    "170000000-170001000 r--p 00000000 fe:00 14886310                 "
    "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/ntdll.dll\n"
    "7fb06e6c4000-7fb06e6ea000 r--p 00000000 fe:00 2760             "
    "/usr/lib/x86_64-linux-gnu/libc.so.6\n"
    "7ffd93819000-7ffd9383a000 rw-p 00000000 00:00 0                  [stack]\n";

// An image's header line at 0x400000 for `path`, and its code copied into anonymous memory
// right after it, as Wine lays out an image whose sections it cannot map from the file.
std::string image_at_400000(const std::string& path) {
  return "00400000-00401000 r--p 00000000 08:01 77    " + path +
         "\n"
         "00401000-00480000 r-xp 00000000 00:00 0 \n";
}

// The program maps another .exe file, whole, as read-only data below its own image.
const std::string kDataViewBelow =
    "00200000-00260000 r--s 00000000 08:01 91    /home/al/other.exe\n"
    "00260000-00280000 r--p 00000000 08:01 92    /home/al/private copy.exe\n"
    "00280000-00290000 rw-p 00000000 00:00 0 \n" +
    image_at_400000("/home/al/emu.exe");

void PrintTo(const MapsCase& c, std::ostream* out) { *out << c.layout; }

class FindWineImageTest : public ::testing::TestWithParam<MapsCase> {};

TEST_P(FindWineImageTest, FindsTheProgramsImage) {
  const std::optional<WineImage> image = FindWineImage(GetParam().maps);
  ASSERT_EQ(image.has_value(), GetParam().base.has_value());
  if (!image) return;
  EXPECT_EQ(image->base, *GetParam().base);
  EXPECT_EQ(image->path, GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, FindWineImageTest,
    ::testing::Values(
        MapsCase{"Wine32", k32Bit, 0x400000, "/home/al/.wine/drive_c/Quorrix/quorrix.exe"},
        MapsCase{"Wine64DllsBeforeTheImage", k64Bit, 0x140000000,
                 "/home/al/.wine/drive_c/emu/emu.exe"},
        MapsCase{"PathWithBlanks",
                 image_at_400000(
                     "/home/al/.wine/drive_c/Program Files (x86)/Quorrix 1.2/Quorrix  Emu.exe"),
                 0x400000,
                 "/home/al/.wine/drive_c/Program Files (x86)/Quorrix 1.2/Quorrix  Emu.exe"},
        MapsCase{"DeletedWhileMapped", image_at_400000("/home/al/emu.exe (deleted)"), 0x400000,
                 "/home/al/emu.exe"},
        MapsCase{"UpperCaseSuffix", image_at_400000("/mnt/c/GAMES/EMU.EXE"), 0x400000,
                 "/mnt/c/GAMES/EMU.EXE"},
        // A data view is no image, shared or private, whatever lies below the image.
        MapsCase{"DataViewsBelowTheImage", kDataViewBelow, 0x400000, "/home/al/emu.exe"},
        MapsCase{"OnlyADataView", "00200000-00260000 r--s 00000000 08:01 91    /home/al/emu.exe\n",
                 std::nullopt, ""},
        // A header whose next mapping is not its own: a gap, or another file's code.
        MapsCase{"HeaderWithoutSections",
                 "00400000-00401000 r--p 00000000 08:01 77    /home/al/emu.exe\n"
                 "00402000-00480000 r-xp 00000000 00:00 0 \n"
                 "00500000-00501000 r--p 00000000 08:01 78    /home/al/emu.exe\n"
                 "00501000-00502000 r-xp 00001000 08:01 79    /home/al/lib.dll\n",
                 std::nullopt, ""},
        // Sections mapped from the file itself, as Wine does when they are page-aligned.
        MapsCase{"SectionsFromTheFile",
                 "00400000-00401000 r--p 00000000 08:01 77    /home/al/emu.exe\n"
                 "00401000-00410000 r--p 00001000 08:01 77    /home/al/emu.exe\n"
                 "00410000-00480000 r-xp 00010000 08:01 77    /home/al/emu.exe\n",
                 0x400000, "/home/al/emu.exe"},
        // A part of an .exe mapped from further in is no image header.
        MapsCase{"ExeMappedFromInsideFirst",
                 "00200000-00210000 r--p 00040000 08:01 91    /home/al/data.exe\n"
                 "00400000-00401000 r--p 00000000 08:01 77    /home/al/emu.exe\n"
                 "00401000-00500000 r-xp 00001000 08:01 77    /home/al/emu.exe\n",
                 0x400000, "/home/al/emu.exe"},
        MapsCase{"OnlyFromInside", "00400000-00401000 r--p 00001000 08:01 77    /home/al/emu.exe\n",
                 std::nullopt, ""},
        MapsCase{"ExeOnlyInAFolderName",
                 "00400000-00401000 r--p 00000000 08:01 77    /home/al/emu.exe/save.dat\n"
                 "00500000-00501000 r--p 00000000 08:01 78    /home/al/.exe\n",
                 std::nullopt, ""},
        MapsCase{"NativeProcess",
                 "55d4c8a00000-55d4c8a02000 r--p 00000000 fe:00 1320   /usr/bin/emu\n"
                 "7f61a3c00000-7f61a3c26000 r--p 00000000 fe:00 2760   "
                 "/usr/lib/x86_64-linux-gnu/libc.so.6\n"
                 "7ffd93819000-7ffd9383a000 rw-p 00000000 00:00 0      [stack]\n",
                 std::nullopt, ""},
        // A Wine process before it has loaded the program.
        MapsCase{"BeforeTheProgramIsLoaded",
                 "7d000000-7d001000 r--p 00000000 fe:00 9954814   /usr/lib/wine/wine64\n"
                 "7fb06e5fd000-7fb06e607000 r--p 00000000 fe:00 30  "
                 "/usr/lib/x86_64-linux-gnu/wine/x86_64-unix/ntdll.so",
                 std::nullopt, ""},
        MapsCase{"Empty", "", std::nullopt, ""},
        MapsCase{"NotMapsText", "emu.exe\n0 0 0 0 0 /x.exe\n", std::nullopt, ""}),
    [](const auto& test) { return std::string(test.param.layout); });

TEST(FindWineModule, FindsALibraryByItsExactFileName) {
  struct Case {
    const char* file_name;
    std::optional<Address> base;
  };
  const std::string maps = kDataViewBelow +
                           "10000000-10010000 r--s 00000000 08:01 80    /home/al/core.dll\n"
                           "7b000000-7b001000 r--p 00000000 08:01 80    /home/al/core.dll\n"
                           "7b001000-7b002000 r-xp 00001000 08:01 80    /home/al/core.dll\n";
  for (const Case& c : {Case{"core.dll", 0x7b000000}, Case{"emu.exe", 0x400000},
                        Case{"other.exe", std::nullopt}, Case{"Core.dll", std::nullopt},
                        Case{"ore.dll", std::nullopt}, Case{"al/core.dll", std::nullopt}}) {
    const std::optional<WineImage> image = FindWineModule(maps, c.file_name);
    EXPECT_EQ(image ? std::optional<Address>(image->base) : std::nullopt, c.base) << c.file_name;
  }
}

TEST(FindWineImage, TellsWhichFileTheImageIs) {
  const std::optional<WineImage> image = FindWineImage(k64Bit);
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->device, makedev(0xfe, 0x00));
  EXPECT_EQ(image->inode, ino_t{11108778});
}

// The file is read a part at a time and left unread past the image; the image's line may
// straddle any boundary between two reads, and a last line may lack its line break.
TEST(WineImageOf, FindsTheImageWhereverItsLineFallsInTheFile) {
  const corvane::testing::TempDir dir;
  const std::string filler =
      "7b000000-7b001000 r--p 00000000 fe:00 14886300                   "
      "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/kernelbase.dll\n";
  const std::string image =
      "140000000-140001000 r--p 00000000 fe:00 11108778                 "
      "/home/al/.wine/drive_c/emu/emu.exe\n"
      "140001000-1400a3000 r-xp 00000000 00:00 0";
  for (std::size_t boundary = 4096; boundary <= 65536; boundary *= 2) {
    for (const std::size_t before : {std::size_t{1}, image.size() / 2, image.size() - 1}) {
      for (const bool line_break : {true, false}) {
        std::string maps;
        while (maps.size() + filler.size() <= boundary - before) maps += filler;
        maps.append(boundary - before - maps.size(), ' ');  // blanks end the last line
        maps += "\n" + image + (line_break ? "\n" + filler : "");
        const std::string path = dir.write("maps", maps).string();

        const std::optional<WineImage> found = WineImageOf(AT_FDCWD, path.c_str());
        ASSERT_TRUE(found.has_value()) << boundary << " " << before << " " << line_break;
        EXPECT_EQ(found->base, Address{0x140000000});
        EXPECT_EQ(found->path, "/home/al/.wine/drive_c/emu/emu.exe");
      }
    }
  }
  EXPECT_FALSE(WineImageOf(AT_FDCWD, dir.write("maps", std::string(70000, 'x')).c_str()));
  EXPECT_FALSE(WineImageOf(AT_FDCWD, (dir.path() / "none").c_str()));
}

}  // namespace
}  // namespace vellox::os
