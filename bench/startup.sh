#!/usr/bin/env bash
# Start-up to a mapped window and the memory of the running player: starts
# the real binary in a private Xvfb some times over, on a tone disc image
# with silent audio, and prints medians beside those of a bare FLTK window
# of the same size (the floor); then the start-up again with a machine hive
# of 100,000 keys (hive_bench counts the parses behind it). The server runs with -noreset: without it,
# Xvfb reloads itself each time its last client leaves, and that reload is
# what the next start would measure.
#   bench/startup.sh BUILD_DIR [RUNS]
set -euo pipefail
build=$1
runs=${2:-15}
work=$(mktemp -d /tmp/quorvane-startup-XXXXXX)
trap '[ -z "${xvfb:-}" ] || kill "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT

"$build/tools/demo_disc/make_disc" tones "$work/disc" >/dev/null
display=:$((200 + $$ % 300))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.05; done

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

export DISPLAY=$display QUORVANE_CDROM=$work/disc/tones.cue QUORVANE_AUDIO=null
export QUORVANE_MACHINE_HIVE=$work/machine.reg QUORVANE_USER_HIVE=$work/user.reg QUORVANE_DISC_LOOKUP=off
: >"$work/startup" ; : >"$work/rss" ; : >"$work/bare"

# time_to_window PROGRAM TITLE: starts PROGRAM, prints the milliseconds until
# a window titled TITLE is mapped, and leaves its process id in $player.
time_to_window() {
  local started
  started=$(date +%s%N)
  "$1" &
  player=$!
  # xdotool's own --sync looks only twice a second; look more often.
  until xdotool search --onlyvisible --name "^$2\$" >/dev/null 2>&1; do
    kill -0 "$player" 2>/dev/null || { echo "$1 ended before its window showed" >&2; exit 1; }
    sleep 0.005
  done
  echo $(( ($(date +%s%N) - started) / 1000000 ))
}

for _ in $(seq "$runs"); do
  time_to_window "$build/bench/bare_window" 'Bare FLTK window' >>"$work/bare"
  kill "$player"; wait "$player" 2>/dev/null || true
  time_to_window "$build/quorvane" 'CD Quorvane 1.0' >>"$work/startup"
  sleep 0.3
  awk '/VmRSS/ { print $2 }' "/proc/$player/status" >>"$work/rss"
  kill "$player"; wait "$player" 2>/dev/null || true
done
printf 'start-up to a mapped window:    median %7d ms (%d starts; a bare FLTK window: %d ms)\n' \
  "$(median <"$work/startup")" "$runs" "$(median <"$work/bare")"
printf 'resident memory, idle window:   median %7d KiB\n' "$(median <"$work/rss")"

# The same start with a machine hive of 100,000 keys, written long before
# (as at any start but the first moments after an exit).
"$build/bench/hive_bench" --write-hive "$work/big.reg" 100000
: >"$work/big"
for _ in $(seq "$runs"); do
  cp "$work/big.reg" "$QUORVANE_MACHINE_HIVE"
  touch -d '1 hour ago' "$QUORVANE_MACHINE_HIVE"
  time_to_window "$build/quorvane" 'CD Quorvane 1.0' >>"$work/big"
  kill "$player"; wait "$player" 2>/dev/null || true
done
printf 'start-up, 100,000-key hive:     median %7d ms (%d starts; %d KB hive)\n' \
  "$(median <"$work/big")" "$runs" "$(( $(stat -c %s "$work/big.reg") / 1000 ))"
