#!/usr/bin/env bash
# The Wine prefixes of a build: one is booted, every other one is a copy of it.
# Usage: wine-prefix.sh boot PREFIX          makes the prefix with "wineboot -i" unless it
#                                            exists; under a lock, so parallel tests share
#                                            one boot
#        wine-prefix.sh copy BOOTED PREFIX   makes PREFIX a copy of BOOTED (booted first if
#                                            need be) unless it exists, also under a lock
#        wine-prefix.sh stop PREFIX          ends the prefix's wineserver and what runs in it
# WINELOADER picks the loader that boots (default: the 64-bit one); a 32-bit build boots
# with the 32-bit loader.
set -euo pipefail

export WINEDEBUG=-all
# No prompts to install Mono or Gecko, and no display: booting opens no window.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
export WINELOADER=${WINELOADER:-/usr/lib/wine/wine64}
server=/usr/lib/wine/wineserver

boot() {
  local prefix=$1
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    if [ ! -f "$prefix/system.reg" ]; then
      WINEPREFIX=$prefix "$WINELOADER" wineboot -i >/dev/null 2>&1 || true
      # The registry is written when the server ends; wait so the next start finds it.
      WINEPREFIX=$prefix "$server" -w
    fi
  ) 9>"$prefix.lock"
  [ -f "$prefix/system.reg" ]
}

# Copies the booted prefix $1 to $2. The two DLL folders, nine tenths of a prefix, are
# written only when a prefix boots: they are hard-linked rather than copied.
copy() {
  local booted=$1 prefix=$2
  boot "$booted"
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    if [ ! -f "$prefix/system.reg" ]; then
      local building=$prefix.building
      rm -rf "$building"
      mkdir -p "$building/drive_c/windows"
      shopt -s dotglob nullglob
      local entry relative
      for entry in "$booted"/* "$booted"/drive_c/* "$booted"/drive_c/windows/*; do
        relative=${entry#"$booted"/}
        case $relative in
          # Folders filled below; the id of the booted prefix's own server.
          drive_c | drive_c/windows | wineserver) ;;
          drive_c/windows/system32 | drive_c/windows/syswow64) cp -al "$entry" "$building/$relative" ;;
          *) cp -a "$entry" "$building/$relative" ;;
        esac
      done
      rm -rf "$prefix"
      mv "$building" "$prefix"
      # The copy names no server folder yet (a file of the booted prefix does, which is
      # not copied); asking for its server makes one now, before programs started side
      # by side would race to make their own.
      WINEPREFIX=$prefix "$server" -k 2>/dev/null || true
    fi
  ) 9>"$prefix.lock"
  [ -f "$prefix/system.reg" ]
}

case ${1:-} in
  boot)
    boot "$(realpath -m "$2")"
    ;;
  copy)
    copy "$(realpath -m "$2")" "$(realpath -m "$3")"
    ;;
  stop)
    prefix=$(realpath -m "$2")
    [ -d "$prefix" ] || exit 0
    WINEPREFIX=$prefix "$server" -k 2>/dev/null || true
    ;;
  *)
    echo "usage: wine-prefix.sh boot PREFIX | copy BOOTED PREFIX | stop PREFIX" >&2
    exit 64
    ;;
esac
