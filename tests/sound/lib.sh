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
# and points every client started from here at it. With SUSPEND_IDLE=1 the
# sink suspends after a second without a playing stream, as a desktop's
# does. Called again after stop_sound_server, it starts a fresh one on the
# same socket.
# A server that does not come up is tried once more, and said so.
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
  local suspend=()
  [ "${SUSPEND_IDLE:-0}" = 1 ] && suspend=(-L "module-suspend-on-idle timeout=1")
  pulseaudio -n --daemonize=no --system=false --exit-idle-time=-1 --disallow-exit \
    --disable-shm=yes --log-target=stderr \
    -L "module-null-sink sink_name=quorvane_sink rate=44100 channels=2" \
    -L "module-native-protocol-unix auth-anonymous=1 socket=$WORK/pulse/runtime/native" \
    "${suspend[@]}" >>"$WORK/pulse.log" 2>&1 &
  SOUND_PID=$!
  PIDS+=("$SOUND_PID")
  local i
  local pid=$SOUND_PID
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

# Ends the server start_sound_server started, and waits until it is gone.
stop_sound_server() {
  kill -CONT "$SOUND_PID" 2>/dev/null || true
  kill "$SOUND_PID" 2>/dev/null || true
  wait "$SOUND_PID" 2>/dev/null || true
}

# The null sink's state: RUNNING, IDLE or SUSPENDED.
sink_state() {
  pactl list sinks short | awk '$2 == "quorvane_sink" { print $NF }'
}

# A display of our own: the first free number from one that depends on our
# process id, so tests running side by side do not meet.
start_x_server() {
  local n first=$((300 + $$ % 300))
  for n in $(seq "$first" $((first + 100))); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset >"$WORK/xvfb.log" 2>&1 &
    local pid=$!
    local i
    for i in $(seq 1 100); do
      [ -e "/tmp/.X11-unix/X$n" ] && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.05
    done
    if kill -0 "$pid" 2>/dev/null && [ -e "/tmp/.X11-unix/X$n" ]; then
      PIDS+=("$pid")
      export DISPLAY=":$n"
      return 0
    fi
  done
  fail "no X server could be started"
}

# The player's window, and helpers that click its layout points (Power,
# the media bar's buttons) once it is found.
find_player_window() {
  local i
  WINDOW=
  for i in $(seq 1 100); do
    WINDOW=$(xdotool search --onlyvisible --name '^CD Quorvane 1\.0$' 2>/dev/null | head -n 1 || true)
    [ -n "$WINDOW" ] && break
    sleep 0.1
  done
  [ -n "$WINDOW" ] || { cat "$WORK/player.log" >&2; fail "the player's window did not appear"; }
  # Layout points in the client area, which starts below the menu bar.
  local height
  height=$(xwininfo -id "$WINDOW" | awk '/Height:/ { print $2 }')
  MENU=$((height - 311))
}
click() {
  xdotool mousemove --window "$WINDOW" "$1" $(($2 + MENU)) click 1
}
# The media bar is 169 pixels wide with six buttons of 28: Play is the first,
# Next the fourth.
BAR_X=69 BAR_Y=273 BUTTON=28
click_bar() {
  click $((BAR_X + $1 * BUTTON + BUTTON / 2)) $((BAR_Y + 15))
}

# The track on display: the window asks for a track's length only when it
# puts that track up.
shown_track() {
  grep -o 'status length track [0-9]*' "$TRACE" | tail -n 1 | awk '{ print $4 }'
}


# start_player QUORVANE_BINARY CUE_SHEET: the player on that disc image,
# sounding through our server, tracing its device commands into $TRACE;
# returns once its window shows.
start_player() {
  TRACE="$WORK/trace.txt"
  QUORVANE_CDROM="$2" QUORVANE_AUDIO=pulse QUORVANE_MCI_TRACE="$TRACE" QUORVANE_DISC_LOOKUP=off \
    QUORVANE_MACHINE_HIVE="$WORK/machine.reg" QUORVANE_USER_HIVE="$WORK/user.reg" \
    "$1" >"$WORK/player.log" 2>&1 &
  PLAYER_PID=$!
  PIDS+=("$PLAYER_PID")
  find_player_window
}

# press_power: Power, and wait until the device is open.
press_power() {
  click 45 20
  local i
  for i in $(seq 1 50); do
    grep -q '^open cdaudio = device' "$TRACE" 2>/dev/null && return 0
    sleep 0.1
  done
  cat "$WORK/player.log" >&2
  fail "Power did not open the device"
}

# milliseconds since the epoch, for timing what the player does
now_ms() {
  date +%s%3N
}

# record SECONDS FILE: SECONDS of what the null sink plays, as 44.1 kHz
# stereo WAV. The length is counted in samples, not wall time: on a loaded
# machine parec can take over a second to connect, and a timed recording
# then holds next to nothing. The recorder still gets at most ten seconds
# more than asked. Small fragments: by default the server may hand a
# recording its sound in pieces of up to two seconds.
record() {
  local bytes
  bytes=$(awk -v s="$1" 'BEGIN { printf "%d", s * 44100 * 4 }')
  { timeout -s INT "$(awk -v s="$1" 'BEGIN { print s + 10 }')" parec --device=quorvane_sink.monitor \
      --rate=44100 --channels=2 --latency-msec=20 --format=s16le --raw 2>/dev/null || true; } |
    head -c "$bytes" >"$2.raw" || true
  [ "$(stat -c %s "$2.raw")" -eq "$bytes" ] || fail "the recorder gave $(stat -c %s "$2.raw") of $bytes bytes for $2"
  sox -t raw -r 44100 -c 2 -e signed-integer -b 16 "$2.raw" "$2"
  rm -f "$2.raw"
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

# wait_for SECONDS COMMAND...: until the command succeeds, or the time is up.
wait_for() {
  local tries=$(($1 * 10)) i
  shift
  for i in $(seq 1 "$tries"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
