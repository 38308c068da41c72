#!/usr/bin/env bash
# The real player sounds the track it shows: under Xvfb, with a tone disc
# image and a private PulseAudio null sink, Power and Play are pressed, the
# sink is recorded, Next is pressed and it is recorded again. Each recording
# must hold the tone of the track on display (track 1: 440 Hz, track 2:
# 660 Hz).
#
# usage: player_sound_test.sh QUORVANE_BINARY MAKE_DISC_BINARY

source "$(dirname "$0")/lib.sh"

[ $# -eq 2 ] || fail "usage: $0 QUORVANE_BINARY MAKE_DISC_BINARY"
QUORVANE=$1
MAKE_DISC=$2
need Xvfb xdotool xwininfo

"$MAKE_DISC" tones "$WORK/disc" >/dev/null
start_sound_server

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
start_x_server

TRACE="$WORK/trace.txt"
QUORVANE_CDROM="$WORK/disc/tones.cue" QUORVANE_AUDIO=pulse QUORVANE_MCI_TRACE="$TRACE" \
  QUORVANE_MACHINE_HIVE="$WORK/machine.reg" QUORVANE_USER_HIVE="$WORK/user.reg" \
  "$QUORVANE" >"$WORK/player.log" 2>&1 &
PIDS+=($!)

WINDOW=
for i in $(seq 1 100); do
  WINDOW=$(xdotool search --onlyvisible --name '^CD Quorvane 1\.0$' 2>/dev/null | head -n 1 || true)
  [ -n "$WINDOW" ] && break
  sleep 0.1
done
[ -n "$WINDOW" ] || { cat "$WORK/player.log" >&2; fail "the player's window did not appear"; }

# Layout points in the client area, which starts below the menu bar.
HEIGHT=$(xwininfo -id "$WINDOW" | awk '/Height:/ { print $2 }')
MENU=$((HEIGHT - 311))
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

click 45 20  # Power
sleep 0.6
grep -q '^open cdaudio = device' "$TRACE" || { cat "$WORK/player.log" >&2; fail "Power did not open the device"; }
click_bar 0  # Play
sleep 0.5
record 1.2 "$WORK/first.wav"
FIRST_SHOWN=$(shown_track)
click_bar 3  # Next
sleep 0.5
record 1.2 "$WORK/second.wav"
SECOND_SHOWN=$(shown_track)

FIRST_TONE=$(loudest_tone "$WORK/first.wav")
SECOND_TONE=$(loudest_tone "$WORK/second.wav")
echo "before Next: track $FIRST_SHOWN shown, $FIRST_TONE Hz heard"
echo "after Next:  track $SECOND_SHOWN shown, $SECOND_TONE Hz heard"

status=0
[ "$FIRST_SHOWN" = 1 ] || { echo "FAIL: track 1 should be on display after Play" >&2; status=1; }
[ "$FIRST_TONE" = 440 ] || { echo "FAIL: track 1's 440 Hz tone should sound" >&2; status=1; }
[ "$SECOND_SHOWN" = 2 ] || { echo "FAIL: track 2 should be on display after Next" >&2; status=1; }
[ "$SECOND_TONE" = 660 ] || { echo "FAIL: track 2's 660 Hz tone should sound" >&2; status=1; }
if grep -q 'playing silently' "$WORK/player.log"; then
  echo "FAIL: the player did not reach the sound server" >&2
  status=1
fi
if [ $status -ne 0 ]; then
  echo "--- player's standard error"; cat "$WORK/player.log"
  echo "--- device trace (last lines)"; tail -n 30 "$TRACE"
fi
exit $status
