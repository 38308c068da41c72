#!/usr/bin/env bash
# Builds the playback benchmark into build-bench/ (or $BUILD_DIR) with
# optimisation and runs it; prints the median of each measure. "--quick"
# runs fewer rounds.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build-bench}
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUORVANE_TESTS=OFF >/dev/null
cmake --build "$build" --target playback_bench -j"${JOBS:-2}"
"$build/bench/playback_bench" "$@"
