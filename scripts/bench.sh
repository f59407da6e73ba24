#!/usr/bin/env bash
# Runs the benchmarks and prints every figure beside its floor with their ratio: medians
# over repetitions that run interleaved in random order, so that a noisy machine weighs on
# both alike. Starts its own Xvfb for the window figures when there is no display.
# Usage: scripts/bench.sh [BUILD_DIR]        (default build/linux; also: make bench)
# Environment: REPETITIONS (default 5), CPU_REPETITIONS for the window CPU figures
# (default 3), CORVANE_BENCH_CPU_SECONDS (how long each CPU figure watches, default 60),
# CORVANE_BENCH_INTERVAL_MS (pause of the once-a-second figures, default 1000); which
# benchmarks run, as regexes, "" for none: FILTER (in-process figures, default all),
# PROCESS_FILTER (whole programs, default ^(CliStatus|WindowStart)), CPU_FILTER (window
# CPU, default ^WindowCpu).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/linux}
repetitions=${REPETITIONS:-5}
cpu_repetitions=${CPU_REPETITIONS:-3}
filter=${FILTER-.}
process_filter=${PROCESS_FILTER-^(CliStatus|WindowStart)}
cpu_filter=${CPU_FILTER-^WindowCpu}
out=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$out"
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 3>"$out/display" &
  xvfb_pid=$!
  for _ in $(seq 50); do [ -s "$out/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n1 "$out/display")"
fi

run() {  # program, regex, repetitions, json
  [ -n "$2" ] || return 0
  "$build/bench/$1" --benchmark_filter="$2" --benchmark_repetitions="$3" \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
    --benchmark_out="$4" --benchmark_out_format=json >&2
}

lscpu | grep -E '^(Model name|CPU\(s\))' >&2 || true
echo "processes now: $(ls /proc | grep -c '^[0-9]')" >&2
run corvane_bench "$filter" "$repetitions" "$out/poll.json"
if [ -x "$build/bench/corvane_process_bench" ]; then
  run corvane_process_bench "$process_filter" "$repetitions" "$out/process.json"
  run corvane_process_bench "$cpu_filter" "$cpu_repetitions" "$out/cpu.json"
fi
python3 scripts/bench_ratios.py "$out"/*.json
