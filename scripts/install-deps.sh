#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run; safe to run again.
set -euo pipefail
PACKAGES=(
  build-essential cmake ninja-build pkg-config git clang clang-format lld libclang-rt-14-dev
  libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev libsdl2-mixer-dev
  libcurl4-openssl-dev libsqlite3-dev libpng-dev libvorbis-dev
  libmicrohttpd-dev libpq-dev postgresql
  libgtest-dev libgmock-dev libbenchmark-dev
  librsvg2-bin fonts-lohit-deva vorbis-tools
  xvfb xauth xdg-utils time
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
