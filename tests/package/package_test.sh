#!/usr/bin/env bash
# The Debian package as the distribution would build and check it:
# scripts/package.sh builds the source and binary packages from the source
# tree alone (nothing of the developer's build); they hold the player and its
# desktop files and nothing else, the binary is stripped with its symbols in
# quorvane-dbgsym and hardened; lintian --pedantic finds nothing beyond the
# overrides in debian/. As root, also: the installed-package test
# (debian/tests) run by autopkgtest on this machine, which installs the
# package; remove keeps /var/lib/quorvane and what the player wrote there,
# purge takes it away and leaves nothing behind.
# QUORVANE_PACKAGE_OUT names a folder where scripts/package.sh has built them
# already (scripts/test.sh builds them first, and runs the other tests on
# that build); without it, this test builds them itself.
# Usage: package_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$(cd "$1" && pwd)
work=$(mktemp -d /tmp/quorvane-package.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

out=${QUORVANE_PACKAGE_OUT:-}
if [ -n "$out" ]; then
  echo "== the packages built by dpkg-buildpackage in $out"
else
  echo "== dpkg-buildpackage"
  out=$work/out
  OUT_DIR=$out "$source_dir/scripts/package.sh" >"$work/package.log" 2>&1 ||
    { cat "$work/package.log"; fail "the package did not build"; }
fi
grep -E '^dpkg-(buildpackage|genchanges|source): info' "$out/build.log" || true
deb=$(ls "$out"/quorvane_*.deb)
ls "$out"/quorvane-dbgsym_*.deb >/dev/null 2>&1 || fail "no -dbgsym package was made"
grep -q 'tests passed' "$out/build.log" || fail "dh_auto_test ran no unit tests"

echo "== what the package holds"
dpkg-deb --contents "$deb" | awk '{print $6}' >"$work/contents"
expected=(./usr/bin/quorvane ./usr/share/applications/quorvane.desktop
          ./usr/share/metainfo/org.quorvane.quorvane.metainfo.xml
          ./usr/share/man/man1/quorvane.1.gz ./usr/share/doc/quorvane/copyright
          ./usr/share/doc/quorvane/changelog.Debian.gz
          ./usr/share/icons/hicolor/scalable/apps/quorvane.svg ./var/lib/quorvane/)
for side in 16 22 24 32 48 64 128 256; do
  expected+=("./usr/share/icons/hicolor/${side}x${side}/apps/quorvane.png")
done
for file in "${expected[@]}"; do
  grep -qxF "$file" "$work/contents" || fail "the package lacks $file"
done
grep -q '^./usr/\(lib\|include\)\|/tests\?/\|make_disc\|generate_pictures\|_bench' "$work/contents" &&
  fail "the package holds more than the player: $(grep '^./usr/\(lib\|include\)' "$work/contents")"
dpkg-deb --contents "$deb" | grep -q '^drwxr-xr-x root/root .* ./var/lib/quorvane/$' ||
  fail "/var/lib/quorvane is not root's with mode 755"
dpkg-deb --field "$deb" Depends | grep -q libfltk || fail "no dependency on FLTK was found"
[ "$(dpkg-deb --field "$deb" Recommends)" = "pulseaudio | pipewire-pulse" ] || fail "no sound server is recommended"
dpkg-deb -x "$deb" "$work/root"
binary=$work/root/usr/bin/quorvane
readelf -S "$binary" | grep -q '\.symtab\|\.debug_info\|\.comment' && fail "the binary keeps symbols or a .comment"
version=$(dpkg-deb --field "$deb" Version)
[ "$("$binary" --version)" = "CD Quorvane $version" ] || fail "--version says '$("$binary" --version)', the package $version"

echo "== hardening-check"
# Its exit status fails on any protection missing. Control-flow protection
# is compiled in, but Debian 12's C library start files carry no IBT/SHSTK
# mark, so no binary linked on it is marked as a whole: that line is only
# shown. Stack clash probes exist only in functions with large frames, so
# "unknown" is the most it can say of code without them.
hardening-check --nocfprotection "$binary" || fail "hardening-check finds a protection missing"
hardening-check "$binary" | grep 'Control flow integrity' || true

echo "== lintian --pedantic"
# Overrides are listed too, so the note can show each with its reason; lintian
# counts a listed override towards --fail-on, so the verdict is taken from
# the tags it prints that are not overrides (O:) or their reasons (N:).
lintian --pedantic -I -E --show-overrides --fail-on none --tag-display-limit 0 \
  "$out"/quorvane_*.changes | tee "$work/lintian.txt" || fail "lintian did not run"
grep -qE '^[EWIPX]: ' "$work/lintian.txt" && fail "lintian reports tags that are not overridden"
appstreamcli validate --no-net "$work/root/usr/share/metainfo/org.quorvane.quorvane.metainfo.xml"

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: installing the package needs root"
  exit 77
fi
echo "== autopkgtest, on this machine"
apt=(apt-get -q -y -o DPkg::Lock::Timeout=300)
if dpkg -s quorvane >/dev/null 2>&1; then fail "quorvane is installed already; not touching it"; fi
trap '"${apt[@]}" purge quorvane >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
autopkgtest "$deb" "$out"/quorvane_*.dsc -- null >"$work/autopkgtest.log" 2>&1 ||
  { cat "$work/autopkgtest.log"; fail "autopkgtest failed"; }
sed -n '/@@@@@@@@@@@@@@@@@@@@ summary/,$p' "$work/autopkgtest.log"
dpkg -s quorvane >/dev/null 2>&1 || fail "autopkgtest did not install the package"

echo "== remove keeps the machine-wide settings, purge takes them"
[ -f /var/lib/quorvane/machine.reg ] || fail "the root run of the installed player left no machine hive"
"${apt[@]}" remove quorvane >"$work/remove.log" 2>&1 || { cat "$work/remove.log"; fail "apt could not remove it"; }
[ -f /var/lib/quorvane/machine.reg ] || fail "remove took the machine hive"
"${apt[@]}" purge quorvane >"$work/purge.log" 2>&1 || { cat "$work/purge.log"; fail "apt could not purge it"; }
dpkg -s quorvane >/dev/null 2>&1 && fail "the package is still known to dpkg"
[ ! -e /var/lib/quorvane ] || fail "purge left /var/lib/quorvane: $(ls -A /var/lib/quorvane)"
for file in "${expected[@]}"; do
  [ ! -e "${file#.}" ] || fail "${file#.} is left behind"
done
echo "PASS"
