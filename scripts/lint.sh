#!/usr/bin/env bash
# Runs clang-tidy with the repository's .clang-tidy over every C++ source file of src/ and
# tools/ (or only the FILEs given), one file per process, as many at once as there are
# processors: the Windows files (*_win.cc) with the 64-bit Windows build's compile
# database, the others with the Linux build's. Warnings fail the run.
# Usage: scripts/lint.sh [FILE...]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files 'src/*.cc' 'tools/*.cc')
fi
# Qt hands the slot objects it allocates to its object trees, which the analyzer cannot
# follow into: it calls each of them a leak, inside Qt's own headers.
linux=() qt=() windows=()
for file in "${files[@]}"; do
  case "$file" in
    *_win.cc) windows+=("$file") ;;
    *_qt.cc) qt+=("$file") ;;
    *) linux+=("$file") ;;
  esac
done

# Runs clang-tidy over the files given after "--", in parallel, with the arguments before.
# The "N warnings generated." lines count what .clang-tidy does not ask for; they go.
tidy() {
  local args=()
  while [ "$1" != -- ]; do args+=("$1") && shift; done
  shift
  [ $# -gt 0 ] || return 0
  printf '%s\0' "$@" |
    xargs -0 -n 1 -P "$(nproc)" clang-tidy --quiet --warnings-as-errors='*' "${args[@]}" 2>&1 |
    sed -E '/^[0-9]+ warnings?( and [0-9]+ errors?)? generated\.$/d'
}

status=0
if [ ${#linux[@]} -gt 0 ] || [ ${#qt[@]} -gt 0 ]; then
  [ -f build/linux/compile_commands.json ] || cmake --preset linux >/dev/null
  # Generated sources (moc) must exist for the files that include them.
  cmake --build build/linux -j"$(nproc)" >/dev/null
  tidy -p build/linux -- "${linux[@]}" || status=1
  tidy -p build/linux --checks=-clang-analyzer-cplusplus.NewDeleteLeaks -- "${qt[@]}" || status=1
fi
if [ ${#windows[@]} -gt 0 ]; then
  [ -f build/windows-x64/compile_commands.json ] || cmake --preset windows-x64 >/dev/null
  # clang-tidy reads the MinGW cross build as clang for the same target. Clang finds
  # MinGW's C headers, but not GCC's C++ library beside them (it reads no version in the
  # folder's name "12-posix"): it takes the cross compiler's own.
  cxx=$(sed -n -E '/"command":/{s/^ *"command": "([^ ]*) .*/\1/p;q}' \
    build/windows-x64/compile_commands.json)
  target=(--extra-arg=--target="$("$cxx" -dumpmachine)" --extra-arg=-nostdinc++)
  while read -r dir; do
    target+=(--extra-arg=-isystem"$dir")
  done < <("$cxx" -E -v -x c++ /dev/null 2>&1 |
    sed -n '/^#include <...> search starts here:$/,/^End of search list\.$/p' | grep '/c++' |
    sed 's/^ *//')
  tidy -p build/windows-x64 "${target[@]}" -- "${windows[@]}" || status=1
fi
exit $status
