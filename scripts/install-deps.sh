#!/usr/bin/env bash
# Installs the Debian packages the project needs; safe to run again.
#   install-deps.sh play   what building and playing the game needs (scripts/play.sh)
#   install-deps.sh test   that and what the tests, the second compiler, the sanitizer and fuzz
#                          builds, the benchmarks and the install checks need (the default)
#   install-deps.sh web    what building the game for the browser needs (scripts/web.sh): the
#                          play packages (the desktop build draws the resources) and emscripten
#   install-deps.sh web-test  that and the browser the web test drives
set -euo pipefail
# Building the whole tree (CMake configures every target, the ranking server's among them) and
# running the game: compiler, CMake, the SDL2 family, curl, SQLite, libmicrohttpd, the PNG and
# Vorbis libraries and the SVG rasteriser the resources are made with, the URL opener.
PLAY_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libsdl2-dev libsdl2-ttf-dev libsdl2-mixer-dev
  libcurl4-openssl-dev libsqlite3-dev libmicrohttpd-dev libpng-dev libvorbis-dev
  librsvg2-bin xdg-utils
)
# Everything else: the format check (git, clang-format), clang with lld and its sanitizer and
# fuzzer runtime, GoogleTest and Google Benchmark, the ranking server's PostgreSQL store and its
# tests, the render tests' system font, the windowed test's X server, the install test's
# validators, /usr/bin/time for the benchmarks' memory figure, and the stb headers the web
# backend's font and picture checks build against.
TEST_PACKAGES=(
  git clang clang-format lld libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libpq-dev postgresql
  fonts-lohit-deva xvfb desktop-file-utils appstream time libstb-dev
)
# The browser build: emscripten with the JavaScript parser its optimiser loads, and the stb
# decoders for pictures, fonts and sounds (no SDL in a page). Its test: Chromium, driven by
# playwright-core from npm (tests/web/package-lock.json), which needs node's npm.
WEB_PACKAGES=(emscripten node-acorn libstb-dev)
WEB_TEST_PACKAGES=(chromium)
if ! command -v npm > /dev/null; then WEB_TEST_PACKAGES+=(npm); fi
case "${1:-test}" in
  play) PACKAGES=("${PLAY_PACKAGES[@]}") ;;
  test) PACKAGES=("${PLAY_PACKAGES[@]}" "${TEST_PACKAGES[@]}") ;;
  web) PACKAGES=("${PLAY_PACKAGES[@]}" "${WEB_PACKAGES[@]}") ;;
  web-test) PACKAGES=("${PLAY_PACKAGES[@]}" "${WEB_PACKAGES[@]}" "${WEB_TEST_PACKAGES[@]}") ;;
  *)
    echo "usage: install-deps.sh [play|test|web|web-test]" >&2
    exit 2
    ;;
esac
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
