#!/usr/bin/env bash
# The package as a user meets it: `cmake --install` strips the binary; the
# Debian package built by CPack holds the binary, the desktop entry, the
# AppStream description, the manual page and every icon; lintian finds no
# error in it; apt installs it, the installed player answers, and apt removes
# it without a trace. Usage: package_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d /tmp/quorvane-package.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

echo "== cmake --install strips the binary"
cmake --install "$build" --prefix "$work/root" >/dev/null
readelf -S "$work/root/bin/quorvane" | grep -q '\.symtab' && fail "the installed binary keeps its symbols"
readelf -S "$work/root/bin/quorvane" | grep -q '\.debug_info' && fail "the installed binary keeps its debug information"

echo "== the package"
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log") ||
  { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$(ls "$work"/package/quorvane_*.deb)
dpkg-deb --contents "$deb" | awk '{print $6}' >"$work/contents"
expected=(./usr/bin/quorvane ./usr/share/applications/quorvane.desktop
          ./usr/share/metainfo/org.quorvane.quorvane.metainfo.xml
          ./usr/share/man/man1/quorvane.1.gz ./usr/share/doc/quorvane/copyright
          ./usr/share/doc/quorvane/changelog.Debian.gz
          ./usr/share/icons/hicolor/scalable/apps/quorvane.svg)
for side in 16 22 24 32 48 64 128 256; do
  expected+=("./usr/share/icons/hicolor/${side}x${side}/apps/quorvane.png")
done
for file in "${expected[@]}"; do
  grep -qxF "$file" "$work/contents" || fail "the package lacks $file"
done
grep -q '^./usr/\(lib\|include\)\|/tests\?/\|make_disc\|generate_pictures' "$work/contents" &&
  fail "the package holds more than the player: $(grep '^./usr/\(lib\|include\)' "$work/contents")"
dpkg-deb --field "$deb" Depends | grep -q libfltk || fail "no dependency on FLTK was found"

echo "== lintian"
lintian --fail-on error --display-info --tag-display-limit 0 "$deb" | tee "$work/lintian.txt" ||
  fail "lintian reports errors"
echo "(lintian: $(grep -c '^[EWI]:' "$work/lintian.txt" || true) tags, none an error)"
appstreamcli validate --no-net "$work/root/share/metainfo/org.quorvane.quorvane.metainfo.xml"

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: installing with apt needs root"
  exit 77
fi
echo "== apt install and remove"
apt=(apt-get -q -y -o DPkg::Lock::Timeout=300)
if dpkg -s quorvane >/dev/null 2>&1; then fail "quorvane is installed already; not touching it"; fi
"${apt[@]}" install "$deb" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "apt could not install it"; }
trap '"${apt[@]}" purge quorvane >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
/usr/bin/quorvane --version | grep -q "CD Quorvane 1.0" || fail "the installed player does not answer"
[ -f /usr/share/icons/hicolor/256x256/apps/quorvane.png ] || fail "the icons were not installed"
"${apt[@]}" purge quorvane >"$work/remove.log" 2>&1 || { cat "$work/remove.log"; fail "apt could not remove it"; }
dpkg -s quorvane >/dev/null 2>&1 && fail "the package is still known to dpkg"
for file in "${expected[@]}"; do
  [ ! -e "${file#.}" ] || fail "${file#.} is left behind"
done
echo "PASS"
