#!/bin/sh
# Usage: run_framed.sh WAIT_FOR_WINDOW_MANAGER TEST [ARGS...]
# Runs the test under a window manager that frames windows, on the X server
# of DISPLAY, once the manager frames new windows. The test gets the window
# manager's pid in TEST_WINDOW_MANAGER_PID.
wait_for_window_manager=$1
shift
openbox >/dev/null 2>&1 &
wm=$!
if ! "$wait_for_window_manager"; then kill $wm; exit 1; fi
TEST_WINDOW_MANAGER_PID=$wm "$@"
status=$?
kill $wm
exit $status
