#!/usr/bin/env bash
# Checks the formatting, builds everything and runs every test: each workflow preset of
# CMakePresets.json in turn (the native build and its .deb, the same tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, the Windows cross builds with their
# tests under Wine and their zips), each package checked, each fuzzer for 20 seconds, and
# clang-tidy over the sources of every platform. Each phase says how long it took.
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

scripts/install-deps.sh
scripts/check-format.sh
scripts/check-layers.py

# Where the host cannot run 32-bit code the 32-bit Windows tests report "skipped"; the
# 64-bit build runs the same code.
for preset in linux-package asan windows windows-x64; do
  case "$preset" in
    asan) steps="configure, build, test" ;;
    *) steps="configure, build, test, package" ;;
  esac
  phase "$preset ($steps)" cmake --workflow --preset "$preset"
  case "$preset" in
    linux-package) phase "Debian package checks" packaging/tests/check-deb.sh build/linux ;;
    asan) phase "Fuzzing" scripts/fuzz.sh 20 ;;
    windows*) phase "$preset zip checks" packaging/tests/check-zip.sh "build/$preset" ;;
  esac
done

phase "Lint" scripts/lint.sh
echo "Total: ${SECONDS}s"
