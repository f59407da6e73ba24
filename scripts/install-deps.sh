#!/usr/bin/env bash
# Installs the Debian packages that building, testing and the demo need, when missing.
# Runs apt-get as root directly, otherwise through sudo.
set -euo pipefail

packages=(
  cmake make g++ pkg-config
  # Serves every compiler the builds start, when it is installed (scripts/test.sh).
  ccache
  qt6-base-dev libgl-dev
  nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev libxdamage-dev
  xvfb xdotool x11-utils imagemagick
  procps
  clang libclang-rt-14-dev clang-format clang-tidy
  # The Windows builds: MinGW-w64 cross compilers (32-bit, and 64-bit for hosts that
  # cannot run 32-bit code), Wine to run their tests, and GoogleTest's sources
  # (/usr/src/googletest) to build it for Windows.
  g++-mingw-w64-i686 binutils-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64
  wine wine32:i386 wine64 googletest
  # Releases: the icon's sizes, corvane-cli's manual page, the Debian package's checks,
  # and reading back the Windows programs' resources.
  librsvg2-bin icoutils dpkg-dev lintian desktop-file-utils appstream unzip
  python3-pefile
  # A real emulator for the tests: Mupen64Plus's console front end, run headless on a
  # hand-assembled N64 ROM with the high-level RSP plugin (it pulls mupen64plus-data);
  # one plugin of each kind it requires, so that apt takes these and not every plugin.
  mupen64plus-ui-console mupen64plus-rsp-hle mupen64plus-audio-sdl mupen64plus-input-sdl
  mupen64plus-video-glide64mk2
)

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

# wine32 is an i386 package; apt only offers it once the architecture is enabled.
added_i386=false
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${as_root[@]}" dpkg --add-architecture i386
  added_i386=true
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && ! $added_i386 && exit 0

echo "Installing: ${missing[*]}" >&2
"${as_root[@]}" apt-get update -qq
[ ${#missing[@]} -eq 0 ] && exit 0
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends \
  "${missing[@]}" >&2
