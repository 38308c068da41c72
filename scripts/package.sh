#!/usr/bin/env bash
# Builds the player without its tests and makes the Debian package:
# build-package/quorvane_<version>_<arch>.deb. Install it with
#   sudo apt install ./build-package/quorvane_*.deb
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
build=${BUILD_DIR:-$here/build-package}
BUILD_DIR=$build "$here/scripts/build.sh" -DQUORVANE_TESTS=OFF
(cd "$build" && cpack -G DEB)
ls "$build"/quorvane_*.deb
