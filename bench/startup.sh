#!/usr/bin/env bash
# Start-up to a mapped window and the memory of the running player: starts
# the real binary in a private Xvfb some times over, on a tone disc image
# with silent audio, and prints medians.
#   bench/startup.sh BUILD_DIR [RUNS]
set -euo pipefail
build=$1
runs=${2:-15}
work=$(mktemp -d /tmp/quorvane-startup-XXXXXX)
trap '[ -z "${xvfb:-}" ] || kill "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT

"$build/tools/demo_disc/make_disc" tones "$work/disc" >/dev/null
display=:$((200 + $$ % 300))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.05; done

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

export DISPLAY=$display QUORVANE_CDROM=$work/disc/tones.cue QUORVANE_AUDIO=null
export QUORVANE_MACHINE_HIVE=$work/machine.reg QUORVANE_USER_HIVE=$work/user.reg
: >"$work/startup" ; : >"$work/rss"
for _ in $(seq "$runs"); do
  started=$(date +%s%N)
  "$build/quorvane" &
  player=$!
  # xdotool's own --sync looks only twice a second; look more often.
  until xdotool search --onlyvisible --name '^CD Quorvane 1.0$' >/dev/null 2>&1; do
    kill -0 "$player" 2>/dev/null || { echo "quorvane ended before its window showed" >&2; exit 1; }
    sleep 0.005
  done
  echo $(( ($(date +%s%N) - started) / 1000000 )) >>"$work/startup"
  sleep 0.3
  awk '/VmRSS/ { print $2 }' "/proc/$player/status" >>"$work/rss"
  kill "$player"; wait "$player" 2>/dev/null || true
done
printf 'start-up to a mapped window:    median %7d ms (%d starts)\n' "$(median <"$work/startup")" "$runs"
printf 'resident memory, idle window:   median %7d KiB\n' "$(median <"$work/rss")"
