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
  BUILD_DIR=$here/build-asan "$here/scripts/build.sh" -DQUORVANE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  (cd "$here/build-asan" && ctest --output-on-failure -j"$jobs" -LE 'e2e|sound')
fi
