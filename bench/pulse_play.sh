#!/usr/bin/env bash
# CPU per minute played through a PulseAudio server: starts a private server
# with a null sink (as the sound tests do), runs flac_play_bench against it
# with --pulse, and stops the server.
#   bench/pulse_play.sh BUILD_DIR [flac_play_bench options]
set -euo pipefail
build=$1
shift
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/tests/sound/lib.sh"
start_sound_server
"$build/bench/flac_play_bench" --pulse "$@"
