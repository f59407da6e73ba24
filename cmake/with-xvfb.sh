#!/usr/bin/env bash
# Runs a command with DISPLAY on a private Xvfb server, which ends with it, so a Windows
# window can open under Wine without a desktop. Usage: with-xvfb.sh COMMAND [ARGS...]
# The exit status is the command's.
set -euo pipefail

fifo_dir=$(mktemp -d)
trap 'rm -rf "$fifo_dir"' EXIT
mkfifo "$fifo_dir/display"
# Xvfb picks a free display number and writes it to the descriptor given.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$fifo_dir/display" 2>/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$fifo_dir"' EXIT
if ! read -r -t 10 number <"$fifo_dir/display"; then
  echo "with-xvfb.sh: Xvfb did not start" >&2
  exit 1
fi

export DISPLAY=":$number" WINE_RUN_KEEP_DISPLAY=1
status=0
"$@" || status=$?
exit $status
