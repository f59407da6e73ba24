#!/usr/bin/env bash
# A Wine prefix shared by the Linux tests that drive a Windows program under Wine.
# Usage: wine-prefix.sh boot PREFIX   makes the prefix (64-bit "wineboot -i") unless it
#                                     exists; under a lock, so parallel tests share one
#        wine-prefix.sh stop PREFIX   ends the prefix's wineserver and what runs in it
set -euo pipefail

action=$1
prefix=$(realpath -m "$2")
export WINEPREFIX=$prefix
export WINEDEBUG=-all
# No prompts to install Mono or Gecko, and no display: the programs are console programs.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
export WINELOADER=/usr/lib/wine/wine64
server=/usr/lib/wine/wineserver

case $action in
  boot)
    mkdir -p "$(dirname "$prefix")"
    (
      flock 9
      if [ ! -f "$prefix/system.reg" ]; then
        "$WINELOADER" wineboot -i >/dev/null 2>&1 || true
        # The registry is written when the server ends; wait so the next start finds it.
        "$server" -w
      fi
    ) 9>"$prefix.lock"
    [ -f "$prefix/system.reg" ]
    ;;
  stop)
    [ -d "$prefix" ] || exit 0
    "$server" -k 2>/dev/null || true
    ;;
  *)
    echo "usage: wine-prefix.sh boot|stop PREFIX" >&2
    exit 64
    ;;
esac
