#!/usr/bin/env bash
# Builds Corvane and runs it against the stand-in emulator quorrix-standin.
#
# With a display, the window stays up until you close it. Without one, the script starts
# a private Xvfb, types a name into "Player 1", presses its button, prints what the
# stand-in saw in tag entry 16 and saves a screenshot of the window in build/linux/.
# Everything the script starts is stopped when it ends. Usage: scripts/demo.sh
set -euo pipefail
cd "$(dirname "$0")/.."

readonly name="Ann"
readonly build=build/linux
readonly screenshot="$build/corvane-window.png"

scripts/install-deps.sh
cmake --preset linux >/dev/null
cmake --build "$build" -j"$(nproc)" --target corvane quorrix-standin >/dev/null

corvane="$build/corvane"
standin="$build/quorrix-standin"

work=$(mktemp -d)
started=()
stop_all() {
  local pid
  for pid in "${started[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap stop_all EXIT

# Waits up to $2 seconds for a line matching the pattern $3 in the file $1.
wait_for_line() {
  local tries=$(($2 * 10))
  until grep -q -- "$3" "$1" 2>/dev/null; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.1
  done
}

# The stand-in prints a corvane.ini that finds it, a "# ready" line, then one line per
# change of a tag entry.
"$standin" >"$work/standin.out" &
started+=($!)
wait_for_line "$work/standin.out" 5 '^# ready' || { echo "demo: the stand-in did not start" >&2; exit 1; }
sed '/^# ready/,$d' "$work/standin.out" >"$(dirname "$corvane")/corvane.ini"
echo "Stand-in emulator running; corvane.ini written beside $corvane"

if [ -n "${DISPLAY:-}" ]; then
  echo "Close the Corvane window to end the demo."
  "$corvane" || echo "Corvane ended with status $?"
  grep '^tag ' "$work/standin.out" || echo "No name reached the stand-in."
  exit 0
fi

# No display: a private X server on the first free display number.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
started+=($!)
wait_for_line "$work/display" 10 '^[0-9]' || { echo "demo: Xvfb did not start" >&2; exit 1; }
DISPLAY=":$(head -n 1 "$work/display")"
export DISPLAY
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="$work/runtime"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
fi

"$corvane" &
corvane_pid=$!
started+=("$corvane_pid")
window=$(timeout 15 xdotool search --sync --onlyvisible --name '^Corvane \(Beta\)$' | head -n 1)
[ -n "$window" ] || { echo "demo: the Corvane window did not appear" >&2; exit 1; }

# "Player 1" has the focus at start; Tab moves to its "Update Name" button.
xdotool windowfocus --sync "$window" type --delay 50 "$name"
xdotool windowfocus --sync "$window" key --delay 50 Tab space
if wait_for_line "$work/standin.out" 5 "^tag 16: \"$name\""; then
  echo "The stand-in reports: $(grep '^tag 16: ' "$work/standin.out" | tail -n 1)"
else
  echo "demo: the stand-in saw no name in tag entry 16" >&2
  exit 1
fi

sleep 1.2  # one more poll, so the status rows are current in the picture
import -window "$window" "$screenshot"
echo "Screenshot of the window: $(realpath "$screenshot")"

xdotool windowfocus --sync "$window" key ctrl+q
wait "$corvane_pid" && echo "Corvane ended normally."
