#!/usr/bin/env bash
# Checks the formatting, builds everything and runs every test: the native build, the same
# tests under AddressSanitizer and UndefinedBehaviorSanitizer, each fuzzer for 20 seconds,
# then the Windows cross builds with their tests under Wine.
# Usage: scripts/test.sh
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/check-format.sh
scripts/check-layers.py
cmake --preset linux >/dev/null
cmake --build build/linux -j"$(nproc)"
ctest --test-dir build/linux --output-on-failure -j"$(nproc)"
started=$SECONDS
cmake --build build/linux --target package -j"$(nproc)"
packaging/tests/check-deb.sh build/linux
echo "Debian package and its checks: $((SECONDS - started))s"

started=$SECONDS
cmake --preset asan >/dev/null
cmake --build build/asan -j"$(nproc)"
ctest --preset asan -j"$(nproc)"
echo "Sanitizer build and tests: $((SECONDS - started))s"

started=$SECONDS
scripts/fuzz.sh 20
echo "Fuzzing: $((SECONDS - started))s"

# The Windows builds, cross-compiled, their tests run under Wine. Where the host cannot
# run 32-bit code the 32-bit tests report "skipped"; the 64-bit build runs the same code.
for preset in windows windows-x64; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$(nproc)"
  ctest --preset "$preset" -j"$(nproc)"
  started=$SECONDS
  cmake --build --preset "$preset" --target package -j"$(nproc)"
  packaging/tests/check-zip.sh "build/$preset"
  echo "$preset zip and its checks: $((SECONDS - started))s"
done
