# Shared by the sound tests: a private PulseAudio server with a null sink,
# recording its monitor, and telling which tone a recording holds.
# Everything started here is stopped by its process id on exit.

set -euo pipefail

WORK=$(mktemp -d /tmp/quorvane-sound-XXXXXX)
PIDS=()

cleanup() {
  local pid
  for pid in "${PIDS[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${PIDS[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  if [ "${KEEP_SOUND_WORK:-0}" = 1 ]; then
    echo "left in $WORK"
  else
    rm -rf "$WORK"
  fi
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

need() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps.sh installs it)"
  done
}

# Starts a PulseAudio server of our own whose default sink is a null sink,
# and points every client started from here at it. A server that does not
# come up is tried once more, and said so.
start_sound_server() {
  try_sound_server && return 0
  echo "the PulseAudio server did not start; trying once more" >&2
  cat "$WORK/pulse.log" >&2
  try_sound_server && return 0
  cat "$WORK/pulse.log" >&2
  fail "the PulseAudio server did not start"
}

try_sound_server() {
  need pulseaudio pactl parec sox
  mkdir -p "$WORK/pulse/runtime" "$WORK/pulse/home"
  chmod 700 "$WORK/pulse/runtime"
  export PULSE_RUNTIME_PATH="$WORK/pulse/runtime"
  export XDG_RUNTIME_DIR="$WORK/pulse/runtime"
  export HOME="$WORK/pulse/home"
  export PULSE_SERVER="unix:$WORK/pulse/runtime/native"
  unset PULSE_SINK PULSE_SOURCE
  # --system=false lets root run a server for itself alone.
  pulseaudio -n --daemonize=no --system=false --exit-idle-time=-1 --disallow-exit \
    --disable-shm=yes --log-target=stderr \
    -L "module-null-sink sink_name=quorvane_sink rate=44100 channels=2" \
    -L "module-native-protocol-unix auth-anonymous=1 socket=$WORK/pulse/runtime/native" \
    >"$WORK/pulse.log" 2>&1 &
  PIDS+=($!)
  local i
  local pid=$!
  for i in $(seq 1 100); do
    if pactl info >/dev/null 2>&1; then
      pactl set-default-sink quorvane_sink
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  return 1
}

# record SECONDS FILE: what the null sink plays, as 44.1 kHz stereo WAV.
record() {
  timeout -s INT "$1" parec --device=quorvane_sink.monitor --rate=44100 --channels=2 \
    --format=s16le --file-format=wav "$2" || true
  [ -s "$2" ] || fail "nothing was recorded into $2"
}

# band_level FILE HZ: the RMS level of the left channel within 30 Hz of HZ,
# leaving out the first 0.2 s of the recording.
band_level() {
  sox "$1" -n trim 0.2 remix 1 sinc -t 20 "$(($2 - 30))-$(($2 + 30))" stat 2>&1 |
    awk '/RMS +amplitude/ { print $3 }'
}

# loudest_tone FILE: which of the tone disc's pitches sounds loudest, or
# "silence" when none is clearly there.
loudest_tone() {
  local best=silence best_level=0.05 hz level
  for hz in 330 440 660 880 1100; do
    level=$(band_level "$1" "$hz")
    echo "  $1: $hz Hz at $level" >&2
    if awk -v a="$level" -v b="$best_level" 'BEGIN { exit !(a > b) }'; then
      best=$hz
      best_level=$level
    fi
  done
  echo "$best"
}
