#!/usr/bin/env bash
# Runs a test program against a private PulseAudio server whose default sink
# is a null sink; the server is stopped afterwards.
#
# usage: with_sound_server.sh PROGRAM [ARGS...]

source "$(dirname "$0")/lib.sh"

[ $# -ge 1 ] || fail "usage: $0 PROGRAM [ARGS...]"
start_sound_server
status=0
"$@" || status=$?
exit $status
