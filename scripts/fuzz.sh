#!/usr/bin/env bash
# Runs one fuzz target under libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer for a given time:
#
#   scripts/fuzz.sh hive|cue|sound|embedded_sheet|layout|picture SECONDS
#
# Builds with clang into build-fuzz/ (or $BUILD_DIR). The run starts from the
# kept corpus in tests/fuzz/corpus/TARGET and grows a working copy in
# build-fuzz/corpus/TARGET; inputs that fail land in build-fuzz/findings/TARGET.
# Keep a finding by copying it into tests/fuzz/corpus/TARGET, where the
# ordinary test run replays it.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
target=${1:?usage: scripts/fuzz.sh hive|cue|sound|embedded_sheet|layout|picture SECONDS}
seconds=${2:?usage: scripts/fuzz.sh TARGET SECONDS}
build=${BUILD_DIR:-$here/build-fuzz}
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_FUZZ=ON >/dev/null
cmake --build "$build" --target "fuzz_$target" -j"$(nproc)"
work=$build/corpus/$target
findings=$build/findings/$target
mkdir -p "$work" "$findings"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Leaks in the libraries beneath us, each with its reason in the file.
export LSAN_OPTIONS=suppressions=$here/tests/fuzz/lsan.supp:print_suppressions=0
nice -n 10 "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
  -artifact_prefix="$findings/" -print_final_stats=1 "$work" "$here/tests/fuzz/corpus/$target"
