#!/usr/bin/env bash
# Builds the Debian packages twice from this tree's HEAD commit, in folders of different
# names and depths, one after the other, with a different time zone, umask
# and locale, and checks that the .deb files are byte for byte the same
# (SOURCE_DATE_EPOCH comes from debian/changelog). On a difference,
# diffoscope (when installed) says where. The unit tests are skipped
# (DEB_BUILD_OPTIONS=nocheck): they put nothing in the packages.
# Usage: scripts/check-reproducible.sh [WORK_DIR]   (default build-reproducible/)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-$here/build-reproducible}
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)

# Both builds take the same commit, HEAD, cloned once: edits made to the
# tree while the builds run do not reach either.
git clone -q "$here" "$work/source"
echo "== commit $(git -C "$work/source" rev-parse HEAD)"
export DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:+$DEB_BUILD_OPTIONS }nocheck"
first=$work/a
second=$work/second/build/of/the/same
echo "== first build, in $first"
(umask 022 && TZ=UTC LC_ALL=C.UTF-8 OUT_DIR=$first "$work/source/scripts/package.sh" >/dev/null)
echo "== second build, in $second"
(umask 002 && TZ=Pacific/Kiritimati LC_ALL=C OUT_DIR=$second "$work/source/scripts/package.sh" >/dev/null)

status=0
for deb in "$first"/*.deb; do
  name=$(basename "$deb")
  sha256sum "$deb" "$second/$name" | sed "s|$work/||"
  if ! cmp -s "$deb" "$second/$name"; then
    status=1
    echo "DIFFERENT: $name" >&2
    if command -v diffoscope >/dev/null; then
      diffoscope --text "$work/$name.diffoscope.txt" "$deb" "$second/$name" >/dev/null || true
      echo "diffoscope's report: $work/$name.diffoscope.txt" >&2
    fi
  fi
done
[ "$(ls "$first"/*.deb | wc -l)" -eq "$(ls "$second"/*.deb | wc -l)" ] || { echo "the builds made different packages" >&2; status=1; }
[ "$status" -eq 0 ] && echo "REPRODUCIBLE: every .deb is the same in both builds"
exit "$status"
