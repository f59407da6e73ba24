#!/usr/bin/env bash
# Runs a command with DISPLAY on a private Xvfb server, which ends with it, so a Windows
# window can open under Wine without a desktop.
# Usage: with-xvfb.sh [--wine-prefix PREFIX] COMMAND [ARGS...]
# With --wine-prefix, the Wine server of PREFIX is ended before the command starts and
# after it ends: a server keeps its desktop on the display it started with and outlives
# its last program by a few seconds, so a quick rerun would find it on a display that is
# gone. The exit status is the command's.
set -euo pipefail

wine_prefix=
if [ "${1:-}" = --wine-prefix ]; then
  wine_prefix=$(realpath -m "$2")
  shift 2
fi
end_wine_server() {
  [ -n "$wine_prefix" ] || return 0
  WINEPREFIX=$wine_prefix /usr/lib/wine/wineserver -k 2>/dev/null || true
  WINEPREFIX=$wine_prefix /usr/lib/wine/wineserver -w 2>/dev/null || true
}
end_wine_server

fifo_dir=$(mktemp -d)
trap 'rm -rf "$fifo_dir"' EXIT
mkfifo "$fifo_dir/display"
# Xvfb picks a free display number and writes it to the descriptor given.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$fifo_dir/display" 2>/dev/null &
server=$!
trap 'end_wine_server; kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$fifo_dir"' EXIT
if ! read -r -t 10 number <"$fifo_dir/display"; then
  echo "with-xvfb.sh: Xvfb did not start" >&2
  exit 1
fi

export DISPLAY=":$number" WINE_RUN_KEEP_DISPLAY=1
status=0
"$@" || status=$?
exit $status
