#!/usr/bin/env bash
# Builds the Debian packages as Debian does, from the committed-or-not files
# of this tree and nothing of an earlier build:
#   1. the upstream tarball quorvane_<upstream>.orig.tar.xz (the tree without
#      debian/), packed reproducibly;
#   2. the source package (.dsc, .debian.tar.xz) and the binary packages
#      (quorvane and quorvane-dbgsym) with dpkg-buildpackage, in a fresh
#      unpacked copy, with the distribution's build flags; dh_auto_test runs
#      the unit tests (DEB_BUILD_OPTIONS=nocheck skips them).
# Everything lands in build-package/ (or $OUT_DIR), with the .changes that
# lintian reads. KEEP_TREE=1 keeps the unpacked tree and its build folder
# (obj-<triplet>/), whose tests can then run on the build that was packaged.
# Install the player with
#   sudo apt install ./build-package/quorvane_*.deb
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
out=${OUT_DIR:-$here/build-package}
rm -rf "$out"
mkdir -p "$out"
out=$(cd "$out" && pwd)

version=$(dpkg-parsechangelog -l "$here/debian/changelog" -S Version)
upstream=${version%-*}
epoch=$(dpkg-parsechangelog -l "$here/debian/changelog" -S Timestamp)
tree=$out/quorvane-$upstream

# The tree's files as git knows them (tracked, and new ones it does not
# ignore), so no build folder or editor file slips in.
files=$out/files
(cd "$here" && git ls-files -z --cached --others --exclude-standard) |
  while IFS= read -r -d '' file; do
    [ -f "$here/$file" ] && printf '%s\0' "$file"
  done >"$files"
[ -s "$files" ] || { echo "package: no files found; is $here a git checkout?" >&2; exit 1; }

# Upstream tarball: names sorted, owner and times fixed, so it repeats.
grep -zv '^debian/' "$files" |
  tar -C "$here" --null -T - --sort=name --mtime="@$epoch" --owner=0 --group=0 --numeric-owner \
      --mode=u+rw,go=rX --transform="s,^,quorvane-$upstream/," -cf - |
  xz -T1 -6 >"$out/quorvane_$upstream.orig.tar.xz"
mkdir "$tree"
tar -C "$tree" --strip-components=1 -xJf "$out/quorvane_$upstream.orig.tar.xz"
grep -z '^debian/' "$files" | tar -C "$here" --null -T - -cf - | tar -C "$tree" -xf -

# A compiler cache or launcher from the developer's shell stays out.
unset CMAKE_C_COMPILER_LAUNCHER CMAKE_CXX_COMPILER_LAUNCHER
export DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:+$DEB_BUILD_OPTIONS }parallel=$(nproc)"
(cd "$tree" && dpkg-buildpackage -us -uc) >"$out/build.log" 2>&1 ||
  { tail -n 60 "$out/build.log" >&2; echo "package: dpkg-buildpackage failed; see $out/build.log" >&2; exit 1; }
rm -f "$files"
[ "${KEEP_TREE:-0}" = 1 ] || rm -rf "$tree"
ls "$out"/quorvane_*.deb "$out"/quorvane_*.changes
