#!/usr/bin/env bash
# Fails, listing the files to reformat, when a C++ file of the repository differs from
# what clang-format makes of it with the repository's .clang-format.
# Usage: scripts/check-format.sh        (fix with: clang-format -i FILE...)
set -euo pipefail
cd "$(dirname "$0")/.."

unformatted=()
while IFS= read -r -d '' file; do
  clang-format --dry-run --Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
done < <(git ls-files -z '*.cc' '*.h')

if [ ${#unformatted[@]} -gt 0 ]; then
  echo "Not formatted with clang-format (run: clang-format -i FILE...):" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi
echo "Formatting: every C++ file as clang-format makes it"
