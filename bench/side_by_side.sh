#!/usr/bin/env bash
# The real player beside a headless peer player on the same disc's files and
# the same PulseAudio null sink, in interleaved rounds: per minute played,
# the CPU (user + system, every thread) and the whole-process wake-ups (the
# context switches of every thread, voluntary and not) of each player and
# of the sound server while it plays for that player.
#   bench/side_by_side.sh BUILD_DIR [ROUNDS [SECONDS]]
# With BEFORE=OTHER_BUILD_DIR, that build's player (an older one) takes its
# turn in every round as well.
# The player plays a FLAC-per-track image of the demo music (and, for
# comparison, the same music as one BIN file and as MP3 per track); the
# peer, Audacious run headless, plays the same FLAC files:
#   audacious -H -p -q FILE...
# with its own empty configuration (so the PulseAudio output it picks by
# default). Each measure starts once the play has settled (after WARMUP
# seconds) and lasts SECONDS. The machine's load is printed with every
# round: compare only figures taken side by side.
set -euo pipefail
build=$1
rounds=${2:-4}
seconds=${3:-30}
warmup=${WARMUP:-3}
here=$(cd "$(dirname "$0")/.." && pwd)
if ! command -v audacious >/dev/null; then
  echo "side_by_side: the peer is not installed" \
    "(apt-get install --no-install-recommends audacious audacious-plugins); skipped"
  exit 0
fi
source "$here/tests/sound/lib.sh"
need Xvfb xdotool xwininfo audacious dbus-daemon

"$build/tools/demo_disc/make_disc" music "$WORK/flac" --format flac >/dev/null
"$build/tools/demo_disc/make_disc" music "$WORK/bin" >/dev/null
"$build/tools/demo_disc/make_disc" music "$WORK/mp3" --format mp3 >/dev/null
mapfile -t flac_files < <(ls "$WORK"/flac/*.flac | sort)
start_sound_server
start_x_server
# A session bus, as on a desktop: both players serve their desktop controls
# on it while they play.
dbus-daemon --session --nofork --print-address=3 3>"$WORK/bus.address" >/dev/null 2>&1 &
PIDS+=("$!")
for _ in $(seq 1 100); do
  [ -s "$WORK/bus.address" ] && break
  sleep 0.05
done
[ -s "$WORK/bus.address" ] || fail "the session bus did not start"
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$WORK/bus.address")
export DBUS_SESSION_BUS_ADDRESS

# user+system ticks of every thread of a process, and its context switches
# (voluntary and not) over all its threads.
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# Voluntary switches are the process's own sleeps; the others are the
# scheduler taking a runnable thread off its CPU, which a loaded machine
# does more often.
# (A thread may end between the listing and the reading: that is no error.)
thread_status() { cat /proc/"$1"/task/*/status 2>/dev/null || true; }
switches() {
  thread_status "$1" | awk '/^(voluntary|nonvoluntary)_ctxt_switches/ { n += $2 } END { print n + 0 }'
}
voluntary() {
  thread_status "$1" | awk '/^voluntary_ctxt_switches/ { n += $2 } END { print n + 0 }'
}
hz=$(getconf CLK_TCK)

# With THREADS=1, where a process's wake-ups come from: each thread's
# context switches (voluntary and not) over the measure, with its name and
# the system call it waits in (7 poll, 202 futex, 232 epoll_wait, 271 ppoll).
per_thread() {
  local dir
  for dir in /proc/"$1"/task/*; do
    awk -v tid="${dir##*/}" -v call="$(cut -d' ' -f1 "$dir/syscall" 2>/dev/null || echo -)" '
      /^Name:/ { name = $2 } /^(voluntary|nonvoluntary)_ctxt_switches/ { n += $2 }
      END { print tid, name, call, n + 0 }' "$dir/status" 2>/dev/null || true
  done
}
thread_breakdown() {
  join <(sort "$1") <(sort "$2") |
    awk -v secs="$seconds" '{ printf "    thread %-7s %-16s waits in %-4s wake-ups/s %5.1f\n", $1, $2, $6, ($7 - $4) / secs }'
}

# measure NAME PID: samples the player and the server over $seconds.
measure() {
  local name=$1 pid=$2
  sleep "$warmup"
  local t0 s0 v0 st0 ss0 t1 s1 v1 st1 ss1
  t0=$(ticks "$pid"); s0=$(switches "$pid"); v0=$(voluntary "$pid")
  st0=$(ticks "$SOUND_PID"); ss0=$(switches "$SOUND_PID")
  [ "${THREADS:-0}" = 1 ] && per_thread "$pid" >"$WORK/threads.0"
  sleep "$seconds"
  [ "${THREADS:-0}" = 1 ] && per_thread "$pid" >"$WORK/threads.1"
  t1=$(ticks "$pid"); s1=$(switches "$pid"); v1=$(voluntary "$pid")
  st1=$(ticks "$SOUND_PID"); ss1=$(switches "$SOUND_PID")
  kill -0 "$pid" 2>/dev/null || fail "$name ended before the measure did"
  awk -v n="$name" -v t=$((t1 - t0)) -v s=$((s1 - s0)) -v v=$((v1 - v0)) -v st=$((st1 - st0)) \
      -v ss=$((ss1 - ss0)) -v hz="$hz" -v secs="$seconds" -v load="$(cut -d' ' -f1 /proc/loadavg)" 'BEGIN {
    printf "%-12s cpu/min %.3f s  wake-ups/s %5.1f (voluntary %5.1f) | server cpu/min %.3f s  wake-ups/s %5.1f | load %s\n",
           n, t / hz * 60 / secs, s / secs, v / secs, st / hz * 60 / secs, ss / secs, load }'
  if [ "${THREADS:-0}" = 1 ]; then thread_breakdown "$WORK/threads.0" "$WORK/threads.1"; fi
}

# Whether a stream plays on the server.
stream_playing() { [ -n "$(pactl list sink-inputs short 2>/dev/null)" ]; }

# The player as a user runs it: no device trace (the sound tests' start_player
# writes one), Power, then Play once the disc is up.
run_player() {
  local label=$1 cue=$2 binary=${3:-$build/quorvane} i
  QUORVANE_CDROM="$cue" QUORVANE_AUDIO=pulse QUORVANE_MACHINE_HIVE="$WORK/machine.reg" \
    QUORVANE_USER_HIVE="$WORK/user.reg" "$binary" >"$WORK/player.log" 2>&1 &
  PLAYER_PID=$!
  PIDS+=("$PLAYER_PID")
  find_player_window
  click 45 20  # Power
  for i in $(seq 1 100); do
    click_bar 0  # Play (grey until the disc is up)
    sleep 0.2
    stream_playing && break
  done
  stream_playing || fail "$label did not start playing"
  measure "$label" "$PLAYER_PID"
  kill "$PLAYER_PID"
  wait "$PLAYER_PID" 2>/dev/null || true
}

run_peer() {
  mkdir -p "$WORK/peer-config"
  XDG_CONFIG_HOME="$WORK/peer-config" DISPLAY= audacious -H -p -q "${flac_files[@]}" >"$WORK/peer.log" 2>&1 &
  local pid=$!
  PIDS+=("$pid")
  measure "peer FLAC" "$pid"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) CPUs; ${seconds} s a measure after ${warmup} s"
for round in $(seq 1 "$rounds"); do
  echo "round $round"
  run_player "player FLAC" "$WORK/flac/demo.cue"
  if [ -n "${BEFORE:-}" ]; then run_player "before FLAC" "$WORK/flac/demo.cue" "$BEFORE/quorvane"; fi
  run_peer
  run_player "player BIN" "$WORK/bin/demo.cue"
  if [ -n "${BEFORE:-}" ]; then run_player "before BIN" "$WORK/bin/demo.cue" "$BEFORE/quorvane"; fi
  run_player "player MP3" "$WORK/mp3/demo.cue"
  if [ -n "${BEFORE:-}" ]; then run_player "before MP3" "$WORK/mp3/demo.cue" "$BEFORE/quorvane"; fi
done
