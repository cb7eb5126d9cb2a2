#!/usr/bin/env bash
# Installs every Debian package Quorlux needs to build, run and test.
# Runs as root (or through sudo) on a fresh Debian 12 machine.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

packages=(
  # toolchain and test frameworks (clang: the fuzz targets, tools/fuzz.sh)
  build-essential cmake ninja-build pkg-config git clang
  # clang's fuzzer and sanitizer runtimes and the symbolizer for readable
  # reports (clang only recommends them; this script installs no recommendations)
  libclang-rt-dev llvm
  libgtest-dev libgmock-dev libbenchmark-dev
  # networking, sound, voice
  libenet-dev libspeex-dev libspeexdsp-dev portaudio19-dev libasound2-dev
  # file transfer: the content check (XXH3) and reliable multicast (NORM)
  libxxhash-dev libnorm-dev
  # images and text
  libpng-dev libjpeg-dev libgif-dev zlib1g-dev libfreetype-dev libfontconfig-dev
  fonts-arphic-uming fonts-wqy-zenhei fonts-arphic-ukai
  fonts-wqy-microhei
  # GUI
  qt6-base-dev qt6-base-dev-tools qt6-webengine-dev libgl-dev
  # misc libraries
  libcurl4-openssl-dev libsodium-dev nlohmann-json3-dev libssl-dev
  # Qt's own Chinese texts for the system dialogs
  qt6-translations-l10n
  # comparison renderer for the raster benchmark
  libcairo2-dev
  # virtual LAN for end-to-end tests, virtual display for GUI runs
  iproute2 xvfb xauth
  # update server in end-to-end tests (busybox httpd)
  busybox
  # a private session bus for the stand-in screenshot portal of the GUI tests
  dbus-daemon
  # Debian package: building, checking, installing
  dpkg-dev file lintian desktop-file-utils
)

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${packages[@]}"
