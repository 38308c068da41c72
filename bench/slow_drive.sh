#!/usr/bin/env bash
# The window against a drive that takes two seconds a sector: runs the
# slow-drive end-to-end scenario (tests/emulated_drive) RUNS times and prints
# the median of the worst tick gap and of each bar command's latency. It
# needs the test build (BUILD, default build/), where the emulated drive is.
#
# usage: bench/slow_drive.sh [BUILD] [RUNS]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
runs=${2:-3}
binary=$build/tests/emulated_drive/slow_drive_e2e_tests
if [ ! -x "$binary" ]; then
  echo "slow drive: $binary is not built (BUILD_TARGETS=slow_drive_e2e_tests scripts/build.sh)" >&2
  exit 0
fi
out=$(mktemp)
trap 'rm -f "$out"' EXIT
for _ in $(seq 1 "$runs"); do
  # The scenario fails while commands wait on the disc; its figures count all the same.
  "$binary" 2>&1 | grep -E '^[a-z][a-z ]+ +[0-9]+ ms' >>"$out" || true
done
echo "slow drive (2 s a sector), medians of $runs runs:"
# Each line: a name, then "N ms". One median per name, in first-seen order.
sed -E 's/^([a-z][a-z ]*[a-z]) +([0-9]+) ms.*/\1|\2/' "$out" | awk -F'|' '!seen[$1]++ { print $1 }' |
  while IFS= read -r name; do
    median=$(grep -F "$name" "$out" | sed -E 's/^[a-z][a-z ]*[a-z] +([0-9]+) ms.*/\1/' | sort -n |
      awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }')
    printf '  %-16s %6s ms\n' "$name" "$median"
  done
