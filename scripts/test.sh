#!/usr/bin/env bash
# Builds everything and runs every test: the native build, the same tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, then each fuzzer for 20 seconds.
# Usage: scripts/test.sh
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset linux >/dev/null
cmake --build build/linux -j"$(nproc)"
ctest --test-dir build/linux --output-on-failure -j"$(nproc)"

started=$SECONDS
cmake --preset asan >/dev/null
cmake --build build/asan -j"$(nproc)"
ctest --preset asan -j"$(nproc)"
echo "Sanitizer build and tests: $((SECONDS - started))s"

started=$SECONDS
scripts/fuzz.sh 20
echo "Fuzzing: $((SECONDS - started))s"
