#!/usr/bin/env bash
# A sound server lost during a play is told as a desktop notification: the
# player plays through a private PulseAudio server, with dunst as the
# notification server on a private session bus and dbus-monitor recording
# the Notify calls; the sound server is stopped while the disc plays.
#
# usage: lost_server_notice_test.sh QUORVANE_BINARY MAKE_DISC_BINARY

source "$(dirname "$0")/lib.sh"

[ $# -eq 2 ] || fail "usage: $0 QUORVANE_BINARY MAKE_DISC_BINARY"
QUORVANE=$1
MAKE_DISC=$2
need Xvfb xdotool xwininfo dbus-daemon dbus-monitor dbus-send dunst

PLAY=0

# A session bus of our own.
mkdir -p "$WORK/bus"
cat >"$WORK/bus/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$WORK/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
dbus-daemon --config-file="$WORK/bus/bus.conf" --nofork --print-address=3 3>"$WORK/bus/address" &
PIDS+=("$!")
wait_for 10 test -s "$WORK/bus/address" || fail "dbus-daemon did not start"
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$WORK/bus/address")
export DBUS_SESSION_BUS_ADDRESS

"$MAKE_DISC" tones "$WORK/disc" >/dev/null
start_sound_server
start_x_server

dbus-monitor "type='method_call',interface='org.freedesktop.Notifications',member='Notify'" >"$WORK/notify.log" 2>&1 &
PIDS+=("$!")
dunst >"$WORK/dunst.log" 2>&1 &
PIDS+=("$!")
server_up() {
  grep -q member=NameLost "$WORK/notify.log" &&
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.Notifications 2>/dev/null | grep -q 'boolean true'
}
wait_for 20 server_up || { cat "$WORK/dunst.log" >&2; fail "the notification server did not start"; }

start_player "$QUORVANE" "$WORK/disc/tones.cue"
press_power
click_bar $PLAY
playing() { [ "$(pactl list sink-inputs short | wc -l)" -ge 1 ]; }
wait_for 10 playing || { cat "$WORK/player.log" >&2; fail "the play did not reach the server"; }
stop_sound_server

told() { grep -q 'string "The sound stopped"' "$WORK/notify.log"; }
if ! wait_for 15 told; then
  cat "$WORK/player.log" >&2
  cat "$WORK/notify.log" >&2
  fail "no notice of the lost sound server"
fi
[ "$(grep -c 'member=Notify$' "$WORK/notify.log")" -eq 1 ] || { cat "$WORK/notify.log" >&2; fail "not exactly one notice"; }
grep -q 'playing stopped' "$WORK/notify.log" || { cat "$WORK/notify.log" >&2; fail "the notice does not say why"; }
echo "ok: a lost sound server is told once"
