#!/usr/bin/env bash
# Checks the Debian package that `cmake --build BUILD --target package` made: its file
# list, lintian, the desktop entry and AppStream data, and its programs unpacked.
# Usage: packaging/tests/check-deb.sh BUILD (the Linux build folder)
set -euo pipefail
build=$(realpath "$1")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb="$build/corvane_${version}_$(dpkg --print-architecture).deb"
work=$(mktemp -d)
standin_pid=
cleanup() {
  [ -z "$standin_pid" ] || kill "$standin_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "check-deb: $*" >&2; exit 1; }

# The files it holds, exactly.
expected="./usr/bin/corvane
./usr/bin/corvane-cli
./usr/share/applications/corvane.desktop
./usr/share/doc/corvane/README.md
./usr/share/doc/corvane/changelog.gz
./usr/share/doc/corvane/copyright
./usr/share/doc/corvane/corvane.ini.example
./usr/share/doc/corvane/docs/configuration.md
./usr/share/doc/corvane/docs/corvane-window-windows.png
./usr/share/doc/corvane/docs/corvane-window.png
./usr/share/doc/corvane/docs/safety.md
./usr/share/doc/corvane/docs/windows.md
./usr/share/icons/hicolor/128x128/apps/corvane.png
./usr/share/icons/hicolor/16x16/apps/corvane.png
./usr/share/icons/hicolor/256x256/apps/corvane.png
./usr/share/icons/hicolor/32x32/apps/corvane.png
./usr/share/icons/hicolor/48x48/apps/corvane.png
./usr/share/icons/hicolor/64x64/apps/corvane.png
./usr/share/icons/hicolor/scalable/apps/corvane.svg
./usr/share/man/man1/corvane-cli.1.gz
./usr/share/man/man1/corvane.1.gz
./usr/share/metainfo/io.github.corvane.Corvane.metainfo.xml"
actual=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $6}' | LC_ALL=C sort)
[ "$actual" = "$(LC_ALL=C sort <<<"$expected")" ] ||
  fail "unexpected contents:"$'\n'"$(diff <(LC_ALL=C sort <<<"$expected") <(echo "$actual") || true)"
[ -n "$(dpkg-deb -f "$deb" Depends)" ] || fail "no Depends (dpkg-shlibdeps did not run)"
sha256sum --check --status <(sed "s|  .*|  $deb|" "$deb.sha256") || fail "checksum file wrong"

# Debian's own checks. lintian prints warnings about running as root on stderr; only
# its tags count.
lintian --fail-on error,warning "$deb" 2> >(grep -v 'root privileges' >&2) ||
  fail "lintian found errors or warnings"
dpkg -x "$deb" "$work/root"
desktop-file-validate "$work/root/usr/share/applications/corvane.desktop"
# The installed README and documents link only to what the package installs.
python3 "$(dirname "$0")/../../scripts/check-doc-links.py" "$work/root/usr/share/doc/corvane" ||
  fail "a link of the installed documents leads nowhere"
# Both manuals as man formats them, without a warning.
for page in "$work/root/usr/share/man/man1/"*.1.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man --warnings on $(basename "$page"): $warnings"
done
appstreamcli validate --no-net "$work/root/usr/share/metainfo/"*.metainfo.xml >/dev/null ||
  fail "appstreamcli validate failed"

# The unpacked programs: the version, then the config found through HOME.
cli="$work/root/usr/bin/corvane-cli"
[ "$("$cli" --version)" = "corvane-cli $version" ] || fail "corvane-cli --version is wrong"
"$build/quorrix-standin" >"$work/standin.out" &
standin_pid=$!
for _ in $(seq 50); do
  grep -q '^# ready' "$work/standin.out" && break
  sleep 0.1
done
grep -q '^# ready' "$work/standin.out" || fail "the stand-in did not start"
mkdir -p "$work/home/.config/corvane"
sed '/^# ready/,$d' "$work/standin.out" >"$work/home/.config/corvane/corvane.ini"
status=$(env -u XDG_CONFIG_HOME -u XDG_CONFIG_DIRS HOME="$work/home" "$cli" status)
grep -q "^Emulator: Found\. .*($standin_pid)\$" <<<"$status" ||
  fail "corvane-cli status did not find the stand-in through HOME: $status"
echo "check-deb: $(basename "$deb") passes"
