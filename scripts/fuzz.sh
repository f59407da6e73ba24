#!/usr/bin/env bash
# Builds the libFuzzer targets (preset "fuzz": clang with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each one for SECONDS seconds (default 60).
#
#   fuzz_config    corvane.ini bytes through the reader and the table building
#   fuzz_literal   number literals
#   fuzz_name      name tag encoding and decoding
#
# Each starts from the seeds in fuzz/corpus/<target>/ and keeps what it finds in
# build/fuzz/corpus/<target>/ (the committed seeds are not changed). A crash stops the
# script with a non-zero status; the input that caused it is saved in build/fuzz/artifacts/
# and can be replayed with: build/fuzz/fuzz/fuzz_<target> <file>
# Usage: scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
[[ "$seconds" =~ ^[0-9]+$ ]] || { echo "usage: scripts/fuzz.sh [SECONDS]" >&2; exit 64; }

scripts/install-deps.sh
cmake --preset fuzz >/dev/null
cmake --build build/fuzz -j"$(nproc)" --target fuzz_config fuzz_literal fuzz_name >/dev/null

mkdir -p build/fuzz/artifacts
for target in config literal name; do
  work="build/fuzz/corpus/$target"
  mkdir -p "$work"
  echo "fuzz_$target: ${seconds}s"
  # -rss_limit_mb and -timeout turn a runaway input into a reported failure.
  "build/fuzz/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=8192 -print_final_stats=0 -artifact_prefix="build/fuzz/artifacts/$target-" \
    "$work" "fuzz/corpus/$target" 2>"build/fuzz/fuzz_$target.log" || {
    tail -n 60 "build/fuzz/fuzz_$target.log" >&2
    echo "fuzz_$target found a fault; see build/fuzz/artifacts/" >&2
    exit 1
  }
  grep -E '^#[0-9]+ +DONE' "build/fuzz/fuzz_$target.log" || tail -n 1 "build/fuzz/fuzz_$target.log"
done
