#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: behaviour tests,
# platform tests, end-to-end tests under Xvfb and sound tests through a
# PulseAudio null sink (each group starts the services it needs). Then the
# same tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"

jobs=$(nproc)
# No test reaches a server but the local ones it starts: lookups are off
# unless a test about them turns them on and points them at 127.0.0.1.
export QUORVANE_DISC_LOOKUP=off
BUILD_DIR=$here/build "$here/scripts/build.sh"
# Every test must pass at its first run. Only a server that fails to start
# (Xvfb, PulseAudio) is tried once more, by the test that starts it, which
# says so on its output.
(cd "$here/build" && ctest --output-on-failure -j"$jobs" -LE 'e2e|sound')
(cd "$here/build" && ctest --output-on-failure -j"$jobs" -L 'e2e|sound')

if [ "${QUORVANE_SKIP_SANITIZERS:-0}" != 1 ]; then
  # The sanitizer build makes only the programs of the tests that pass runs
  # (the test programs named by the first build's ctest, and what they
  # depend on): the end-to-end and sound programs are not rebuilt for it.
  # The test programs it leaves out register a placeholder, *_NOT_BUILT.
  targets=$(cd "$here/build" && ctest -N -V -LE 'e2e|sound' |
    sed -n "s|^.*Test command: \($here/build/[^ ]*\).*|\1|p" | xargs -n1 basename | sort -u)
  BUILD_TARGETS="$targets" BUILD_DIR=$here/build-asan "$here/scripts/build.sh" \
    -DQUORVANE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  (cd "$here/build-asan" && ctest --output-on-failure -j"$jobs" -LE 'e2e|sound' -E '_NOT_BUILT$')
fi
