#!/bin/sh
# Runs Debian's Mupen64Plus headless on a ROM, for trying Corvane against it by hand:
# no display, dummy video, audio and input plugins, and its configuration, saves and home
# in a temporary folder (removed at the end), never the user's. It runs until stopped
# (Ctrl+C); its log goes to standard error.
#   tests/emulator/run_mupen64plus.sh ROM.z64
# The build's n64-test-rom writes a ROM: build/linux/tests/support/n64-test-rom a.z64
set -eu
[ $# -eq 1 ] || { echo "usage: $0 ROM.z64" >&2; exit 64; }
rom=$(realpath "$1")
folder=$(mktemp -d)
pid=
# A kill or timeout signals only this script: end the emulator too, then clean up.
trap '[ -z "$pid" ] || kill "$pid" 2>/dev/null; wait; rm -rf "$folder"' EXIT
trap 'exit 130' INT TERM
mkdir -p "$folder/home" "$folder/config" "$folder/data"
env -u DISPLAY -u WAYLAND_DISPLAY HOME="$folder/home" XDG_CONFIG_HOME="$folder/home/.config" \
  XDG_DATA_HOME="$folder/home/.local/share" XDG_CACHE_HOME="$folder/home/.cache" \
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
  /usr/games/mupen64plus --nospeedlimit --noosd --nosaveoptions \
  --configdir "$folder/config" --datadir "$folder/data" \
  --gfx dummy --audio dummy --input dummy "$rom" >&2 &
pid=$!
wait "$pid"
