#!/usr/bin/env bash
# Installs what is missing, builds, and starts the player on the bundled demo
# disc image. Press Power, then Play.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
BUILD_TARGETS="quorvane demo_disc" "$here/scripts/build.sh"
export QUORVANE_CDROM=${QUORVANE_CDROM:-$here/build/demo/demo.cue}
# The demo disc is looked up nowhere, whatever the user's hive says.
export QUORVANE_DISC_LOOKUP=off
exec "$here/build/quorvane"
