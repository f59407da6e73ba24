#!/usr/bin/env bash
# Builds everything and runs every test. Usage: scripts/test.sh
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset linux >/dev/null
cmake --build build/linux -j"$(nproc)"
ctest --test-dir build/linux --output-on-failure -j"$(nproc)"
