#!/usr/bin/env bash
# Checks that Windows programs import only DLLs that every Windows has, so that they run
# without the MinGW runtime (libstdc++-6.dll, libgcc_s_*.dll, libwinpthread-1.dll) beside
# them. Usage: check-imports.sh OBJDUMP PROGRAM...
# Exits 1 naming each other DLL, or a program that objdump cannot read or that imports
# nothing (which would mean the listing was not understood).
set -euo pipefail

objdump=$1
shift

# Windows' own DLLs, lower case; add one here when the code starts to call into it.
allowed=" kernel32.dll msvcrt.dll user32.dll gdi32.dll advapi32.dll shell32.dll ole32.dll
  oleaut32.dll comctl32.dll comdlg32.dll psapi.dll ntdll.dll uxtheme.dll dwmapi.dll
  shlwapi.dll version.dll ws2_32.dll "

status=0
for program in "$@"; do
  listing=$("$objdump" -p "$program") || { echo "$program: objdump failed" >&2; exit 1; }
  dlls=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$listing")
  if [ -z "$dlls" ]; then
    echo "$program: no imported DLLs found" >&2
    status=1
    continue
  fi
  while read -r dll; do
    lower=$(tr '[:upper:]' '[:lower:]' <<<"$dll")
    case "$allowed" in
      *[[:space:]]"$lower"[[:space:]]*) ;;
      *) echo "$program imports $dll, which Windows does not ship" >&2; status=1 ;;
    esac
  done <<<"$dlls"
done
exit $status
