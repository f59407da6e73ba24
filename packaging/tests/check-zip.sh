#!/usr/bin/env bash
# Checks the Windows zip that `cmake --build BUILD --target package` made: its exact file
# list, the text files' form, the DLLs the programs import, their resources, and the
# programs run from it under Wine with the sample configuration renamed.
# Usage: packaging/tests/check-zip.sh BUILD (a Windows build folder)
set -euo pipefail
here=$(dirname "$(realpath "$0")")
build=$(realpath "$1")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
zip=$(ls "$build"/Corvane-"$version"-win*.zip)
top=$(basename "$zip" .zip)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check-zip: $*" >&2; exit 1; }

expected="$top/
$top/LICENSE.txt
$top/README.txt
$top/corvane-cli.exe
$top/corvane.exe
$top/corvane.ini.example"
actual=$(python3 -c 'import sys, zipfile; print("\n".join(sorted(zipfile.ZipFile(sys.argv[1]).namelist() + [sys.argv[2] + "/"])))' "$zip" "$top" | LC_ALL=C sort -u)
[ "$actual" = "$(LC_ALL=C sort <<<"$expected")" ] ||
  fail "unexpected contents:"$'\n'"$(diff <(LC_ALL=C sort <<<"$expected") <(echo "$actual") || true)"
(cd "$build" && sha256sum --check --status "$zip.sha256") || fail "checksum file wrong"

unzip -q "$zip" -d "$work"
dir="$work/$top"
for text in corvane.ini.example README.txt LICENSE.txt; do
  # Every line ends in CRLF, and every byte is printable ASCII or a line end.
  ! LC_ALL=C grep -q $'[^\r]$' "$dir/$text" || fail "$text has a line without CRLF"
  ! LC_ALL=C grep -q $'[^\t\r -~]' "$dir/$text" || fail "$text holds bytes beyond ASCII"
done
grep -q '^# Copy this file as corvane\.ini' "$dir/corvane.ini.example" ||
  fail "the sample does not say to copy it"
grep -q -- '-win64\.zip for any 64-bit Windows' "$dir/README.txt" &&
  grep -q -- '-win32\.zip for 32-bit Windows' "$dir/README.txt" ||
  fail "README.txt does not say which zip fits which Windows"
# An unlisted game shows "Not supported." in the window; README.txt must say the same.
grep -q '"Not supported." in the Game ROM row' "$dir/README.txt" ||
  fail "README.txt does not say what an unlisted game shows"
for program in corvane.exe corvane-cli.exe; do
  if objdump -h "$dir/$program" 2>/dev/null | grep -q '\.debug_'; then fail "$program is not stripped"; fi
done
# They run without the MinGW runtime DLLs beside them.
"$here/../../cmake/check-imports.sh" objdump "$dir/corvane.exe" "$dir/corvane-cli.exe" ||
  fail "a program imports a DLL that Windows does not ship"
# Debian's python3, which python3-pefile serves.
/usr/bin/python3 "$here/check_pe.py" "$version" "$dir/corvane.exe" "$dir/corvane-cli.exe"

# Run from the zip under Wine: the version, a first start, and the sample renamed to
# corvane.ini.
run() { "$here/../../cmake/wine-run.sh" --after-exit "$build/wineprefix-package" "$@" | tr -d '\r'; }
status=0
out=$(run "$dir/corvane-cli.exe" --version) || status=$?
if [ "$status" = 77 ]; then
  echo "check-zip: $top checked; its programs skipped (this host cannot run them)"
  exit 0
fi
[ "$status" = 0 ] && [ "$out" = "corvane-cli $version" ] || fail "corvane-cli.exe --version: $out"
# Without corvane.ini the message names the sample where the zip has it.
out=$(run "$dir/corvane-cli.exe" config 2>&1) && fail "corvane-cli.exe config passed without a file"
grep -q '^The example is .*\\corvane\.ini\.example\.$' <<<"$out" ||
  fail "the first start does not name the sample beside the programs: $out"
mv "$dir/corvane.ini.example" "$dir/corvane.ini"
out=$(run "$dir/corvane-cli.exe" config) || fail "corvane-cli.exe config failed: $out"
python3 - "$out" <<'PY' || fail "corvane-cli.exe config did not read the sample: $out"
import json, sys
doc = json.loads(sys.argv[1])
assert doc["file"].endswith("corvane.ini"), doc["file"]
assert doc["process"]["name"] == "emu.exe"
assert doc["numbers"]["0A1B2C3D-00FF00FF.tags"] == 0x8F000
PY
echo "check-zip: $top passes"
