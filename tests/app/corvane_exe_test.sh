#!/usr/bin/env bash
# The built corvane.exe under Wine on the display in DISPLAY (see cmake/with-xvfb.sh),
# driven with xdotool: a missing corvane.ini gives the error box titled "Corvane" and
# status 1 once it is closed; with a corvane.ini and no emulator the window opens, is
# photographed into SHOT, and Control+q ends it with status 0.
# Usage: corvane_exe_test.sh WINE_RUN PREFIX CORVANE_EXE SHOT
set -uo pipefail

wine_run=$1
prefix=$2
program=$3
shot=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$program" "$work/corvane.exe"

fail() { echo "FAIL: $*" >&2; exit 1; }

# The id of a window whose title is exactly $1, within 60 seconds; status 2 when the
# program (process $pid) ends first.
wait_for_window() {
  for _ in $(seq 600); do
    id=$(xdotool search --name "^$1\$" 2>/dev/null | head -n 1)
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    kill -0 "$pid" 2>/dev/null || return 2
    sleep 0.1
  done
  return 1
}

# Missing configuration: the error box, then status 1.
"$wine_run" "$prefix" "$work/corvane.exe" &
pid=$!
box=$(wait_for_window "Corvane")
case $? in
  0) ;;
  2)
    wait "$pid"
    status=$?
    # 77: Wine cannot run the program on this host; ctest reports a skip.
    [ "$status" = 77 ] && exit 77
    fail "status $status without an error box"
    ;;
  *) kill "$pid"; fail "no error box titled Corvane" ;;
esac
xdotool windowfocus --sync "$box" key Return
wait "$pid"
status=$?
[ "$status" = 1 ] || fail "status $status after the configuration error, not 1"

# The window with no emulator running; Control+q ends it.
printf '[process]\nname = no-such-emulator.exe\nbase = 0x10\ncrc1 = 0x20\ncrc2 = 0x24\n' \
  >"$work/corvane.ini"
"$wine_run" "$prefix" "$work/corvane.exe" &
pid=$!
window=$(wait_for_window "Corvane \\(Beta\\)") || { kill "$pid"; fail "no main window"; }
sleep 2  # the first poll's texts painted
import -window root "$shot" || fail "no screenshot"
xdotool windowfocus --sync "$window" key ctrl+q
wait "$pid"
status=$?
[ "$status" = 0 ] || fail "status $status after Control+q, not 0"
echo "PASS (screenshot in $shot)"
