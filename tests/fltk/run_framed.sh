#!/bin/sh
# Runs the given test command under a window manager that frames windows,
# on the X server of DISPLAY. The test gets the window manager's pid in
# TEST_WINDOW_MANAGER_PID.
openbox >/dev/null 2>&1 &
wm=$!
tries=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
  tries=$((tries + 1))
  if [ $tries -gt 100 ]; then echo "the window manager did not start" >&2; kill $wm; exit 1; fi
  sleep 0.1
done
TEST_WINDOW_MANAGER_PID=$wm "$@"
status=$?
kill $wm
exit $status
