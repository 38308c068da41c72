#!/usr/bin/env bash
# Builds the benchmarks into build-bench/ (or $BUILD_DIR) with optimisation
# and runs them, printing the median of each measure: CPU while playing,
# start of sound after Play, the device's poll calls, the main window's whole
# tick, CPU per minute played of a FLAC-per-track image (null output and a
# private PulseAudio server, beside libsndfile's own decoding; and of MP3,
# Opus, WavPack, TTA and ALAC images, the last three beside libavcodec's),
# start-up and exit with a 100,000-key hive, start-up to a mapped window and memory, the
# worst tick and the bar's command latencies against a slow drive, and the
# real player beside a headless peer on one PulseAudio null sink (CPU and
# whole-process wake-ups of both, and of the sound server).
# "--quick" runs fewer rounds. The machine's load is printed first: the
# figures mean little on a busy machine.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build-bench}
export QUORVANE_DISC_LOOKUP=off  # the benches start the player: it asks no server
"$here/scripts/install-deps.sh"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUORVANE_TESTS=OFF >/dev/null
cmake --build "$build" --target playback_bench tick_bench flac_play_bench hive_bench bare_window quorvane make_disc -j"${JOBS:-$(nproc)}" >/dev/null
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) CPUs"
"$build/bench/playback_bench" "$@"
"$build/bench/tick_bench" "$@"
"$build/bench/flac_play_bench" "$@"
"$build/bench/flac_play_bench" "$@" --format mp3
"$build/bench/flac_play_bench" "$@" --format opus
"$build/bench/flac_play_bench" "$@" --format wavpack
"$build/bench/flac_play_bench" "$@" --format tta
"$build/bench/flac_play_bench" "$@" --format alac
"$here/bench/pulse_play.sh" "$build" "$@"
"$build/bench/hive_bench" "$@"
runs=15
[ "${1:-}" = --quick ] && runs=5
"$here/bench/startup.sh" "$build" "$runs"
# The window against a slow drive; it needs the emulated drive of the test
# build (build/), and says so when that is not built.
"$here/bench/slow_drive.sh" "$here/build" "$([ "${1:-}" = --quick ] && echo 1 || echo 3)"
# The player and a headless peer in turns, on the same files and sink.
if [ "${1:-}" = --quick ]; then
  "$here/bench/side_by_side.sh" "$build" 1 20
else
  "$here/bench/side_by_side.sh" "$build" 4 60
fi
