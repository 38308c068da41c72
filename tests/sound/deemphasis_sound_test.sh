#!/usr/bin/env bash
# The real player de-emphasises a pre-emphasised track as a CD player does,
# and leaves the others as they are. The disc image: a cue sheet over a WAVE
# written here, two tracks of four seconds holding the same sound, a 1 kHz
# tone then a 10 kHz tone; track 1 has FLAGS PRE. The whole disc is played
# into a private PulseAudio null sink and recorded from its start. Then:
#   - track 2 is in the recording sample for sample as in the WAVE;
#   - track 1's 10 kHz tone is 7.6 dB (+-0.5) below track 2's, and its
#     1 kHz tone within 0.5 dB of track 2's.
# Played again with QUORVANE_DEEMPHASIS=off, track 1 is sample for sample
# as in the WAVE too.
#
# usage: deemphasis_sound_test.sh QUORVANE_BINARY

source "$(dirname "$0")/lib.sh"

[ $# -eq 1 ] || fail "usage: $0 QUORVANE_BINARY"
QUORVANE=$1
need Xvfb xdotool xwininfo sox od cmp

RATE=44100
TRACK_FRAMES=$((4 * RATE))  # 300 sectors

# --- the disc: per track 0.25 s silence, 1.5 s of 1 kHz, 0.5 s silence,
# 1.5 s of 10 kHz, 0.25 s silence, at half of full scale. The tones start at their
# peak, so the first sound is the first sample that is not zero. No dither:
# the silence stays digital silence.
mkdir -p "$WORK/disc"
tone() { sox -D -n -r "$RATE" -c 2 -b 16 "$WORK/$1.wav" synth 1.5 sine "$2" 0 25 vol 0.5; }
quiet() { sox -D -n -r "$RATE" -c 2 -b 16 "$WORK/$1.wav" trim 0 "$2"; }
tone low 1000
tone high 10000
quiet edge 0.25
quiet gap 0.5
sox -D "$WORK"/{edge,low,gap,high,edge}.wav "$WORK/track.wav"
sox -D "$WORK/track.wav" "$WORK/track.wav" "$WORK/disc/disc.wav"
cat >"$WORK/disc/disc.cue" <<'SHEET'
FILE "disc.wav" WAVE
  TRACK 01 AUDIO
    FLAGS PRE
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    INDEX 01 00:04:00
SHEET
sox "$WORK/disc/disc.wav" -t raw "$WORK/source.raw"
[ "$(stat -c %s "$WORK/source.raw")" -eq $((2 * TRACK_FRAMES * 4)) ] || fail "the disc's WAVE is not 8 s long"

# The first frame of FILE (raw 16-bit stereo) that is not silence.
first_sound() {
  od -An -v -td2 -w4 "$1" | awk '!found && ($1 != 0 || $2 != 0) { print NR - 1; found = 1 } END { if (!found) print -1 }'
}

# frames RAW FIRST COUNT OUT: frames [FIRST, FIRST + COUNT) of RAW into OUT.
frames() {
  tail -c +$(($2 * 4 + 1)) "$1" | head -c $(($3 * 4)) >"$4"
}

# level RAW FIRST COUNT: the RMS amplitude of the left channel there.
level() {
  sox -t raw -r "$RATE" -c 2 -e signed-integer -b 16 "$1" -n trim "$2s" "$3s" remix 1 stat 2>&1 |
    awk '/RMS +amplitude/ { print $3 }'
}

# Whether the recording of FILE (record's) already holds a tenth of a second.
recording_under_way() {
  [ "$(stat -c %s "$1.raw" 2>/dev/null || echo 0)" -ge $((RATE * 4 / 10)) ]
}

# play_disc NAME: the player on the disc from Power and Play, the sink
# recorded into $WORK/NAME.raw from before the sound starts; the recording's
# frame of the disc's frame 0 in OFFSET.
play_disc() {
  start_player "$QUORVANE" "$WORK/disc/disc.cue"
  press_power
  # 8 s of disc, and up to two seconds for the null sink to start taking
  # the new stream's sound, recorded from before Play.
  record 13 "$WORK/$1.wav" &
  local recorder=$!
  wait_for 15 recording_under_way "$WORK/$1.wav" || fail "the recorder did not start"
  click_bar 0  # Play
  wait "$recorder" || fail "the recording of $1 failed"
  kill "$PLAYER_PID" 2>/dev/null || true
  wait "$PLAYER_PID" 2>/dev/null || true
  if grep -q 'playing silently' "$WORK/player.log"; then
    cat "$WORK/player.log" >&2
    fail "the player did not reach the sound server"
  fi
  sox "$WORK/$1.wav" -t raw "$WORK/$1.raw"
  local heard source
  heard=$(first_sound "$WORK/$1.raw")
  source=$(first_sound "$WORK/source.raw")
  [ "$heard" -ge 0 ] || { cat "$WORK/player.log" >&2; fail "$1: nothing was heard"; }
  OFFSET=$((heard - source))
  [ "$OFFSET" -ge 0 ] || fail "$1: the sound started before it was played"
  echo "$1: the disc starts at frame $OFFSET of the recording"
}

# same_as_disc NAME TRACK: the recording holds TRACK's frames as the WAVE does.
same_as_disc() {
  local first=$((($2 - 1) * TRACK_FRAMES))
  frames "$WORK/source.raw" "$first" "$TRACK_FRAMES" "$WORK/want.raw"
  frames "$WORK/$1.raw" $((first + OFFSET)) "$TRACK_FRAMES" "$WORK/got.raw"
  if ! cmp "$WORK/want.raw" "$WORK/got.raw" >&2; then
    echo "FAIL: $1: track $2 is not heard sample for sample as on the disc" >&2
    return 1
  fi
  echo "$1: track $2 is heard sample for sample as on the disc"
}

start_sound_server
start_x_server

status=0
play_disc deemphasised
same_as_disc deemphasised 2 || status=1
# A second from the middle of each tone: 1 kHz at 0.5 s of its track,
# 10 kHz at 2.5 s.
for tone in "1000 0.5 -0.5 0.5" "10000 2.5 -8.1 -7.1"; do
  read -r hz at low high <<<"$tone"
  start=$(awk -v s="$at" -v r="$RATE" 'BEGIN { printf "%d", s * r }')
  flagged=$(level "$WORK/deemphasised.raw" $((start + OFFSET)) "$RATE")
  plain=$(level "$WORK/deemphasised.raw" $((TRACK_FRAMES + start + OFFSET)) "$RATE")
  db=$(awk -v a="$flagged" -v b="$plain" 'BEGIN { if (a <= 0 || b <= 0) print "none"; else printf "%.2f", 20 * log(a / b) / log(10) }')
  echo "$hz Hz: track 1 (pre-emphasised) RMS $flagged, track 2 RMS $plain: $db dB"
  if [ "$db" = none ] || ! awk -v d="$db" -v l="$low" -v h="$high" 'BEGIN { exit !(d >= l && d <= h) }'; then
    echo "FAIL: track 1's $hz Hz should be between $low and $high dB of track 2's, not $db" >&2
    status=1
  fi
done

QUORVANE_DEEMPHASIS=off play_disc as_recorded
same_as_disc as_recorded 1 || status=1
same_as_disc as_recorded 2 || status=1

if [ $status -ne 0 ]; then
  echo "--- player's standard error"; cat "$WORK/player.log"
  echo "--- device trace (last lines)"; tail -n 30 "$TRACE"
fi
exit $status
