#!/usr/bin/env bash
# Checks the formatting and the layers, builds everything and runs every test once: the
# whole native suite under AddressSanitizer and UndefinedBehaviorSanitizer; the release
# build with only what a sanitizer build cannot show (running out of memory under a cap,
# the shipped programs) and its .deb; the Windows cross builds with their tests under Wine
# and their zips; each package checked, each fuzzer for 20 seconds, and clang-tidy over the
# sources of every platform. Each phase says how long it took, and the end the total.
# Usage: scripts/test.sh
set -euo pipefail
cd "$(dirname "$0")/.."

# The workflow presets name no job counts; CMake and CTest take these instead.
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"

# Runs a command and says how long it took: phase "WHAT" COMMAND...
phase() {
  local what=$1 started=$SECONDS
  shift
  "$@"
  echo "$what: $((SECONDS - started))s"
}

phase "Dependencies" scripts/install-deps.sh
# ccache serves every compiler these builds start, the stand-ins' inner builds and the
# fuzzers' included: CMake takes the launcher from the environment on a first configure.
if command -v ccache >/dev/null; then
  export CMAKE_C_COMPILER_LAUNCHER="${CMAKE_C_COMPILER_LAUNCHER:-ccache}"
  export CMAKE_CXX_COMPILER_LAUNCHER="${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}"
fi
phase "Formatting and layers" bash -c 'scripts/check-format.sh && scripts/check-layers.py'

# The 32-bit Wine loader runs only where the host runs 32-bit code; without it every
# 32-bit Windows test would only report "skipped", so they are not built either.
if /usr/lib/wine/wine --version >/dev/null 2>&1; then
  windows32=windows
  windows32_steps="configure, build, test, package"
else
  windows32=windows-package
  windows32_steps="configure, build the programs, package"
fi

phase "linux-package (configure, build, out-of-memory and program tests, package)" \
  cmake --workflow --preset linux-package
phase "Debian package checks" packaging/tests/check-deb.sh build/linux
phase "asan (configure, build, every native test)" cmake --workflow --preset asan
phase "Fuzzing" scripts/fuzz.sh 20
phase "windows ($windows32_steps)" cmake --workflow --preset "$windows32"
phase "windows zip checks" packaging/tests/check-zip.sh build/windows
phase "windows-x64 (configure, build, test, package)" cmake --workflow --preset windows-x64
phase "windows-x64 zip checks" packaging/tests/check-zip.sh build/windows-x64
phase "Lint" scripts/lint.sh

[ "$windows32" = windows ] ||
  echo "Not run: the 32-bit Windows tests (this host cannot run 32-bit code; the 64-bit" \
    "build ran the same tests, and the 32-bit programs were built and their zip checked)"
echo "Total: ${SECONDS}s"
