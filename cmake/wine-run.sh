#!/usr/bin/env bash
# Runs a Windows program under Wine for CMake and ctest.
# Usage: wine-run.sh [--after-exit] PREFIX PROGRAM [ARGS...]
# PREFIX is the Wine prefix, made on first use as a copy of the build's one booted prefix,
# "wineprefix-boot" beside it (cmake/wine-prefix.sh). The exit status is the program's, or
# 77 (ctest: skipped)
# when this host cannot run 32-bit code, which the 32-bit Wine loader itself is.
# --after-exit prints the program's output once the program has ended: Wine may start a
# helper (a headless conhost) that inherits the output and outlives the program, and a
# runner that waits for the output to close (ctest does) would wait for it too.
set -euo pipefail

after_exit=
if [ "${1:-}" = --after-exit ]; then
  after_exit=1
  shift
fi
prefix=$(realpath -m "$1")
program=$2
shift 2

export WINEPREFIX=$prefix
export WINEDEBUG=-all
# No prompts to install Mono or Gecko: the tests are console programs.
export WINEDLLOVERRIDES="mscoree,mshtml="
# Console tests need no display; a test of a window opts in with WINE_RUN_KEEP_DISPLAY=1
# (cmake/with-xvfb.sh sets it along with its own DISPLAY).
if [ "${WINE_RUN_KEEP_DISPLAY:-}" != 1 ]; then
  unset DISPLAY
fi
unset WAYLAND_DISPLAY

# The PE header's machine field says whether the program is 32-bit (0x14c).
pe_offset=$(od -An -t u4 -j 60 -N 4 "$program" | tr -d ' ')
machine=$(od -An -t x2 -j $((pe_offset + 4)) -N 2 "$program" | tr -d ' ')
if [ "$machine" = 014c ]; then
  loader=/usr/lib/wine/wine
  if ! "$loader" --version >/dev/null 2>&1; then
    echo "skipped: this host cannot run 32-bit code (no IA-32 emulation), so Wine cannot" \
      "start $program" >&2
    exit 77
  fi
else
  loader=/usr/lib/wine/wine64
fi
export WINELOADER=$loader

# Every prefix of the build is a copy of the one booted beside it.
"$(dirname "$0")/wine-prefix.sh" copy "$(dirname "$prefix")/wineprefix-boot" "$prefix"

if [ -z "$after_exit" ]; then
  exec "$loader" "$program" "$@"
fi
output=$(mktemp)
trap 'rm -f "$output"' EXIT
status=0
"$loader" "$program" "$@" >"$output" 2>&1 || status=$?
cat "$output"
exit "$status"
