#!/usr/bin/env bash
# Installs the Debian packages needed to build, run and test the player.
# Run as root on Debian 12. Skips apt-get entirely when everything is present.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  libgtest-dev libgmock-dev
  libfltk1.3-dev libx11-dev libxext-dev libxft-dev libxinerama-dev libxfixes-dev libxcursor-dev libxrender-dev libfontconfig1-dev
  libcdio-dev libsndfile1-dev libsoxr-dev libpulse-dev
  fonts-dejavu-core
  xvfb xauth x11-utils x11-xserver-utils xdotool imagemagick openbox fonts-dejavu-extra
  pulseaudio pulseaudio-utils sox
  libsystemd-dev dbus-daemon dbus-bin playerctl dunst libglib2.0-bin
  libdiscid-dev libcurl4-openssl-dev nlohmann-json3-dev python3
  libatspi2.0-dev at-spi2-core python3-pyatspi python3-dbus
  cdparanoia icedax libcdio-utils
  libavformat-dev libavcodec-dev libavutil-dev libuchardet-dev ffmpeg wavpack flac
  appstream lintian dpkg-dev debhelper devscripts autopkgtest
)

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: these packages are missing and need root to install: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
