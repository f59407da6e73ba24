#!/usr/bin/env bash
# Runs clang-tidy with the repository's .clang-tidy over the Linux build's compile
# database: every C++ source file of src/ and tools/ (or only the FILEs given). Warnings
# fail the run.
# Usage: scripts/lint.sh [FILE...]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
[ -f build/linux/compile_commands.json ] || cmake --preset linux >/dev/null
# Generated sources (moc) must exist for the files that include them.
cmake --build build/linux -j"$(nproc)" >/dev/null

if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files 'src/*.cc' 'tools/*.cc' | grep -v '_win\.cc$')
fi
# Qt hands the slot objects it allocates to its object trees, which the analyzer cannot
# follow into: it calls each of them a leak, inside Qt's own headers.
qt=() other=()
for file in "${files[@]}"; do
  case "$file" in *_qt.cc) qt+=("$file") ;; *) other+=("$file") ;; esac
done
status=0
if [ ${#other[@]} -gt 0 ]; then
  clang-tidy -p build/linux --quiet --warnings-as-errors='*' "${other[@]}" || status=1
fi
if [ ${#qt[@]} -gt 0 ]; then
  clang-tidy -p build/linux --quiet --warnings-as-errors='*' \
    --checks=-clang-analyzer-cplusplus.NewDeleteLeaks "${qt[@]}" || status=1
fi
exit $status
