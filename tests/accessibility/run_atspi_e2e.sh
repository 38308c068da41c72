#!/usr/bin/env bash
# Runs atspi_e2e.py in an X server and a session bus of its own: xvfb-run
# takes a free display, dbus-run-session a private session, where the
# accessibility bus and registry start on demand. Tests run in parallel, so
# another server may take the display between xvfb-run's look and its
# start: a server that fails to start is tried once more, and that is said.
# The server runs with -noreset: without it, the X server resets when its
# last client leaves (the script's own readiness check), and a player that
# connects during the reset is refused ("cannot open the X display").
#   run_atspi_e2e.sh PLAYER MAKE_DISC
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
log=$(mktemp /tmp/quorvane-atspi-XXXXXX)
trap 'rm -f "$log"' EXIT

run() {
  xvfb-run -a -n 150 -s "-screen 0 1024x768x24 -noreset" \
    dbus-run-session -- /usr/bin/python3 "$here/atspi_e2e.py" "$@" >"$log" 2>&1
  local code=$?
  cat "$log"
  return $code
}

run "$@"
code=$?
if [ $code -ne 0 ] && grep -q "Xvfb failed to start" "$log"; then
  echo "run_atspi_e2e: the X server failed to start; trying once more"
  run "$@"
  code=$?
fi
exit $code
