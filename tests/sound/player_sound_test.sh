#!/usr/bin/env bash
# The real player sounds the track it shows: under Xvfb, with a tone disc
# image and a private PulseAudio null sink, Power and Play are pressed, the
# sink is recorded, Next is pressed and it is recorded again. Each recording
# must hold the tone of the track on display (track 1: 440 Hz, track 2:
# 660 Hz). The disc image is one BIN, or a file per track of FORMAT (a
# format of make_disc: mp3, flac-48k, ...).
#
# usage: player_sound_test.sh QUORVANE_BINARY MAKE_DISC_BINARY [FORMAT]

source "$(dirname "$0")/lib.sh"

[ $# -eq 2 ] || [ $# -eq 3 ] || fail "usage: $0 QUORVANE_BINARY MAKE_DISC_BINARY [FORMAT]"
QUORVANE=$1
MAKE_DISC=$2
FORMAT=${3:-bin}
need Xvfb xdotool xwininfo

"$MAKE_DISC" tones "$WORK/disc" --format "$FORMAT" >/dev/null
start_sound_server

start_x_server

start_player "$QUORVANE" "$WORK/disc/tones.cue"
press_power
click_bar 0  # Play
sleep 0.5
record 1.2 "$WORK/first.wav"
FIRST_SHOWN=$(shown_track)
click_bar 3  # Next
# Each play opens a stream of its own, and a null sink that just went idle
# takes up to two seconds to start a new one (a real card starts at once).
sleep 2
# Track 2 lasts three seconds: what is shown is read before the recording,
# which a busy machine may stretch past its end.
SECOND_SHOWN=$(shown_track)
record 1.2 "$WORK/second.wav"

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
