#!/usr/bin/env bash
# The real player's sound stream lives only while it plays, and a sound
# server that goes away, comes back or hangs never silences or freezes it:
#   - after Power, and after Pause, no stream is open and the sink suspends;
#   - a playing stream says what it is (role music, the player's icon, the
#     track as its title, following the play into the next track);
#   - after the server restarts, the next Play sounds again;
#   - with the server hung (SIGSTOP), Stop returns at once, and a Play fails
#     as the device reports it; once the server runs again, Play sounds.
#
# usage: stream_lifecycle_test.sh QUORVANE_BINARY MAKE_DISC_BINARY

source "$(dirname "$0")/lib.sh"

[ $# -eq 2 ] || fail "usage: $0 QUORVANE_BINARY MAKE_DISC_BINARY"
QUORVANE=$1
MAKE_DISC=$2
need Xvfb xdotool xwininfo

PLAY=0 PAUSE=1 STOP=2

"$MAKE_DISC" tones "$WORK/disc" >/dev/null
SUSPEND_IDLE=1 start_sound_server
start_x_server
start_player "$QUORVANE" "$WORK/disc/tones.cue"
press_power

status=0
check() {
  if [ "$1" != "$2" ]; then
    echo "FAIL: $3: got '$1', want '$2'" >&2
    status=1
  else
    echo "ok: $3"
  fi
}

sink_is() { [ "$(sink_state)" = "$1" ]; }
streams() { pactl list sink-inputs short | wc -l; }
# count WORD: how many device commands starting with WORD the trace holds
count() { grep -c "^$1" "$TRACE" || true; }
tone_now() {
  record 1.5 "$WORK/$1.wav"
  loudest_tone "$WORK/$1.wav"
}
# disc_sounds NAME: "tone" when a recording holds any of the disc's tones.
# Where the play has got to by then depends on how long the server took to
# come back and take the new stream's sound (seconds on a loaded machine):
# what is checked here is that it sounds; which track sounds on display is
# player_sound_test.sh's check.
disc_sounds() {
  case $(tone_now "$1") in 330 | 440 | 660 | 880 | 1100) echo tone ;; *) echo silence ;; esac
}

# Powered but not playing: no stream, and the sink sleeps.
wait_for 5 sink_is SUSPENDED || true
check "$(streams)" 0 "no stream is open after Power"
check "$(sink_state)" SUSPENDED "the sink suspends after Power"

click_bar $PLAY
wait_for 5 sink_is RUNNING || true
check "$(sink_state)" RUNNING "Play wakes the sink"
pactl list sink-inputs >"$WORK/inputs.txt"
check "$(grep -c 'media.role = "music"' "$WORK/inputs.txt")" 1 "the stream's role is music"
check "$(grep -c 'application.icon_name = "quorvane"' "$WORK/inputs.txt")" 1 "the stream carries the player's icon"
check "$(grep -c 'media.title = "440 Hz"' "$WORK/inputs.txt")" 1 "the stream's title is the track's title from the sheet"
sleep 0.5
check "$(tone_now first)" 440 "track 1 sounds"

click_bar $PAUSE
wait_for 5 sink_is SUSPENDED || true
check "$(streams)" 0 "Pause closes the stream"
check "$(sink_state)" SUSPENDED "the sink suspends while paused"

# The server goes away and a new one takes its place.
stop_sound_server
SUSPEND_IDLE=1 start_sound_server
click_bar $PLAY
sleep 0.5
check "$(disc_sounds restarted)" tone "Play after a server restart sounds"

# The server hangs mid-play: Stop must not wait for it.
kill -STOP "$SOUND_PID"
sleep 0.5
stops=$(count stop)
started=$(now_ms)
click_bar $STOP
wait_for 5 test "$(count stop)" -gt "$stops" || true
took=$(($(now_ms) - started))
echo "Stop with the server hung took $took ms"
[ "$(count stop)" -gt "$stops" ] || { echo "FAIL: Stop never returned" >&2; status=1; }
[ "$took" -lt 1000 ] || { echo "FAIL: Stop with the server hung took $took ms" >&2; status=1; }

# Play against the hung server fails as the device reports it.
failures=$(grep -c 'playing stopped' "$WORK/player.log" || true)
click_bar $PLAY
wait_for 10 test "$(grep -c 'playing stopped' "$WORK/player.log" || true)" -gt "$failures" || true
check "$(grep -c 'playing stopped' "$WORK/player.log" || true)" $((failures + 1)) "Play with the server hung fails"
kill -CONT "$SOUND_PID"
sleep 0.5
click_bar $PLAY
sleep 0.5
check "$(disc_sounds recovered)" tone "Play sounds once the server runs again"
# The play goes on to the last track, and its title with it. (Where the play
# resumed depends on how long the hung server held it: on a loaded machine
# it is already in track 3.)
title_is() { pactl list sink-inputs | grep -q "media.title = \"$1\""; }
wait_for 10 title_is "1100 Hz" || true
check "$(pactl list sink-inputs | grep -c 'media.title = "1100 Hz"')" 1 "the stream's title follows the track"

kill -0 "$PLAYER_PID" 2>/dev/null || { echo "FAIL: the player died" >&2; status=1; }
if [ $status -ne 0 ]; then
  echo "--- player's standard error"; cat "$WORK/player.log"
  echo "--- device trace (last lines)"; tail -n 30 "$TRACE"
fi
exit $status
