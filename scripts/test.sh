#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test, in two builds:
#   1. The Debian package, built as Debian builds it (scripts/package.sh:
#      the distribution's flags, from the tree alone) with the profile
#      pkg.quorvane.alltests, so its build folder holds every test program.
#      dh_auto_test runs the unit tests there; then the end-to-end tests of
#      the real binary under Xvfb, the session tests, the sound tests
#      through a PulseAudio null sink (each group starts the services it
#      needs) and the package test run on that same build: the binary they
#      drive is the one the package ships.
#   2. AddressSanitizer and UndefinedBehaviorSanitizer: the unit and session
#      tests again. This build compiles in the background at a lower
#      priority, on what CPU the first build and the end-to-end tests (which
#      mostly wait for the player) leave.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# Each step says when it starts, counted from the start of the command.
at() { printf '%d min %02d s' $((SECONDS / 60)) $((SECONDS % 60)); }
"$here/scripts/install-deps.sh"

jobs=$(nproc)
# No test reaches a server but the local ones it starts: lookups are off
# unless a test about them turns them on and points them at 127.0.0.1.
export QUORVANE_DISC_LOOKUP=off
sanitizers=$([ "${QUORVANE_SKIP_SANITIZERS:-0}" = 1 ] && echo 0 || echo 1)

asan_log=$here/build-asan.log
asan_lock=$here/build-asan.lock
asan_jobs=()
stop_tree() {
  # A build's compilers are grandchildren: stop the whole tree.
  local pid=$1 child
  for child in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do stop_tree "$child"; done
  kill "$pid" 2>/dev/null || true
}
trap 'for pid in "${asan_jobs[@]}"; do stop_tree "$pid"; done' EXIT
# Builds `targets` into build-asan/, at a lower priority, one call at a time
# (the lock), appending to its log. Line tables (-g1) are all the
# sanitizers' reports need, and take less compiling than full debug
# information. Twice as many jobs as CPUs: its links run one program at a
# time, and the tests beside it mostly wait, so more jobs keep the CPUs busy.
asan_build() {
  local targets=$1
  { flock "$asan_lock" env BUILD_TARGETS="$targets" BUILD_DIR="$here/build-asan" BUILD_JOBS=$((2 * jobs)) \
      nice -n 10 "$here/scripts/build.sh" -DQUORVANE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1; } >>"$asan_log" 2>&1
}
if [ "$sanitizers" = 1 ]; then
  : >"$asan_log"
  echo "== $(at): the sanitizer build of the player, in the background (log: $asan_log)"
  asan_build quorvane &
  asan_jobs+=($!)
fi

packages=$here/build-package
echo "== $(at): the Debian package and every test program, unit tests run by dh_auto_test"
if ! OUT_DIR=$packages KEEP_TREE=1 DEB_BUILD_PROFILES=pkg.quorvane.alltests "$here/scripts/package.sh"; then
  # dh_auto_test's output is in the build log, each line led by its test's
  # number: show the whole output of each test that failed.
  for failed in "$packages"/quorvane-*/obj-*/Testing/Temporary/LastTestsFailed.log; do
    [ -f "$failed" ] || continue
    while IFS=: read -r number name; do
      echo "== the output of $name"
      grep "^$number: " "$packages/build.log" || true
    done <"$failed"
  done
  exit 1
fi
grep -E '^[0-9]+% tests passed|^Total Test time' "$packages/build.log"
build=$(echo "$packages"/quorvane-*/obj-*)
[ -f "$build/CTestTestfile.cmake" ] || { echo "test: no build folder in $packages" >&2; exit 1; }

if [ "$sanitizers" = 1 ]; then
  # Only the programs of the tests its pass runs (the unit and session
  # test programs, read from the package build's ctest) and what they
  # depend on. The test programs it leaves out register a placeholder,
  # *_NOT_BUILT.
  targets=$(cd "$build" && ctest -N -V -LE 'e2e|sound' |
    sed -n "s|^.*Test command: \($build/[^ ]*\).*|\1|p" | xargs -n1 basename | sort -u)
  echo "== $(at): the sanitizer build of the unit and session test programs, in the background"
  asan_build "$targets" &
  asan_jobs+=($!)
fi

# Every test must pass at its first run. Only a server that fails to start
# (Xvfb, PulseAudio) is tried once more, by the test that starts it, which
# says so on its output.
echo "== $(at): the end-to-end, session, sound and package tests, on the package's build"
(cd "$build" && QUORVANE_PACKAGE_OUT=$packages \
  ctest --output-on-failure -j"$jobs" -L 'e2e|sound|session')

if [ "$sanitizers" = 1 ]; then
  for pid in "${asan_jobs[@]}"; do
    wait "$pid" || { tail -n 60 "$asan_log" >&2; echo "test: the sanitizer build failed; see $asan_log" >&2; exit 1; }
  done
  asan_jobs=()
  echo "== $(at): the unit and session tests under AddressSanitizer and UndefinedBehaviorSanitizer"
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  (cd "$here/build-asan" && ctest --output-on-failure -j"$jobs" -LE 'e2e|sound' -E '_NOT_BUILT$')
fi
echo "== $(at): every test passed"
