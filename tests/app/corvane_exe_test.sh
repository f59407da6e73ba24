#!/usr/bin/env bash
# The built corvane.exe under Wine on the display in DISPLAY (see cmake/with-xvfb.sh),
# driven with xdotool the way an operator would use it, against the Windows stand-in
# emulator in the same Wine prefix:
# - a missing corvane.ini gives the error box titled "Corvane", which says where Corvane
#   looked and what to do, and status 1 once closed;
# - with the corvane.ini the stand-in prints, the window shows no emulator until the
#   stand-in starts, then shows it found and its ROM supported;
# - a name typed into "Player 2" and its "Update Name" pressed reaches tag entry 17;
# - the window is photographed into SHOT; Shift+Control+q leaves the program running,
#   Control+q ends it with status 0.
# Usage: corvane_exe_test.sh WINE_RUN PREFIX CORVANE_EXE STANDIN_EXE WINDOW_TEXTS_EXE SHOT
set -uo pipefail

wine_run=$1
prefix=$2
shot=$6
readonly name="Bea Two"
readonly main_window="Corvane (Beta)"

work=$(mktemp -d)
cp "$3" "$work/corvane.exe"
cp "$4" "$work/quorrix-standin.exe"
cp "$5" "$work/window_texts.exe"
printf '[process]\r\n' >"$work/corvane.ini.example"
started=()
stop_all() {
  local pid
  for pid in "${started[@]}"; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap stop_all EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# Starts a Windows program of $work in the prefix, its output into $work/NAME.out;
# sets pid.
start() {
  # Emptied here, not only by the background job, which may get to it after a waiting
  # reader has already seen a line of the earlier run.
  : >"$work/$1.out"
  "$wine_run" "$prefix" "$work/$1.exe" </dev/null >"$work/$1.out" 2>&1 &
  pid=$!
  started+=("$pid")
}

# Waits up to $2 seconds for process $1 to end; sets status (empty when it runs on).
wait_for_exit() {
  status=
  for _ in $(seq $(($2 * 10))); do
    kill -0 "$1" 2>/dev/null || { wait "$1"; status=$?; return 0; }
    sleep 0.1
  done
  return 1
}

# The id of a window whose whole title matches the regular expression $1, within 60
# seconds; status 2 when the program (process $pid) ends first. Only once it is mapped:
# Wine makes the X window first, and focusing it before then fails (BadMatch).
wait_for_window() {
  for _ in $(seq 600); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    kill -0 "$pid" 2>/dev/null || return 2
    sleep 0.1
  done
  return 1
}

# Waits up to 10 seconds for a line matching the pattern $2 in $work/$1.out.
wait_for_line() {
  for _ in $(seq 100); do
    grep -q -- "$2" "$work/$1.out" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# The texts of the main window's controls, "|" between them (Windows line ends dropped).
window_texts() {
  "$wine_run" "$prefix" "$work/window_texts.exe" "$main_window" </dev/null | tr -d '\r' |
    paste -sd '|'
}

# Waits up to 10 seconds for the main window's texts to contain $1.
wait_for_texts() {
  local texts
  for _ in $(seq 20); do
    texts=$(window_texts)
    [[ $texts == *"$1"* ]] && return 0
    sleep 0.5
  done
  echo "the window shows: $texts" >&2
  return 1
}

# Missing configuration: the error box, then status 1.
start corvane
box=$(wait_for_window "Corvane")
case $? in
  0) ;;
  2)
    wait_for_exit "$pid" 1
    cat "$work/corvane.out" >&2
    # 77: Wine cannot run the program on this host; ctest reports a skip.
    [ "$status" = 77 ] && exit 77
    fail "status $status without an error box"
    ;;
  *) fail "no error box titled Corvane" ;;
esac
# A first start as the zip has it, the sample beside the program: under the message the
# box says where Corvane looked, what to do and where the sample is.
box_texts=$("$wine_run" "$prefix" "$work/window_texts.exe" Corvane </dev/null | tr -d '\r' |
  paste -sd '|')
for said in "No corvane.ini was found." \
  "Corvane looked for corvane.ini in these places, in this order:" \
  "Copy corvane.ini.example to one of these places and fill in your game's offsets." \
  "The example is " '\corvane.ini.example.' "Corvane closes when you close this message."; do
  [[ $box_texts == *"$said"* ]] || fail "the error box does not say \"$said\": $box_texts"
done
xdotool windowfocus --sync "$box" key Return
wait_for_exit "$pid" 5 || fail "still running after the error box was closed"
[ "$status" = 1 ] || fail "status $status after the configuration error, not 1"

# The stand-in prints a corvane.ini that finds it (its layout, offsets from its module
# base, is the same on every start), then a "# ready" line.
start quorrix-standin
wait_for_line quorrix-standin '^# ready' || fail "the stand-in did not start"
sed '/^# ready/,$d' "$work/quorrix-standin.out" >"$work/corvane.ini"
kill "$pid"
wait_for_exit "$pid" 5 || fail "the stand-in did not end"

# Corvane first runs with no emulator, and finds the stand-in once it starts.
start corvane
corvane=$pid
window=$(wait_for_window "Corvane \\(Beta\\)") || fail "no main window"
wait_for_texts "|Emulator|Not Found.|Game ROM|Not Found." ||
  fail "the status rows do not both read Not Found. with no emulator running"
start quorrix-standin
wait_for_line quorrix-standin '^# ready' || fail "the stand-in did not start again"
standin_pid=$(sed -n 's/^# ready pid=\([0-9]*\).*/\1/p' "$work/quorrix-standin.out")
wait_for_texts "|Emulator|Found. \"quorrix-standin.exe\" ($standin_pid)|Game ROM|Supported. \"Stand-in ROM\"" ||
  fail "the stand-in is not shown found with its ROM supported"

# "Player 1" has the focus at start; Tab moves to its button, then to "Player 2", then to
# that one's button, which Space presses.
xdotool windowfocus --sync "$window" key --delay 50 Tab Tab
xdotool windowfocus --sync "$window" type --delay 50 "$name"
xdotool windowfocus --sync "$window" key --delay 50 Tab space
wait_for_line quorrix-standin "^tag 17: \"$name\"" ||
  fail "the stand-in saw no \"$name\" in tag entry 17: $(grep '^tag' "$work/quorrix-standin.out")"
grep -q '^tag 1[689]' "$work/quorrix-standin.out" && fail "another tag entry changed"
# The status bar, the last control, says what the press did.
wait_for_texts "|Supported. \"Stand-in ROM\"|Player 2: name written." ||
  fail "the status bar does not say that Player 2's name was written"

sleep 1.2  # one more poll, so the status rows are current in the picture
import -window "$window" "$shot" || fail "no screenshot"

# Only Control+q quits: with Shift held too it does nothing.
xdotool windowfocus --sync "$window" key shift+ctrl+q
wait_for_exit "$corvane" 1 && fail "Shift+Control+q ended the program (status $status)"
xdotool windowfocus --sync "$window" key ctrl+q
wait_for_exit "$corvane" 5 || fail "still running after Control+q"
[ "$status" = 0 ] || fail "status $status after Control+q, not 0"
echo "PASS (screenshot in $shot)"
