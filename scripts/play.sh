#!/usr/bin/env bash
# Sets up a fresh machine, builds the game and starts it in a window.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh play
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTILVANE_TESTS=OFF -DTILVANE_BENCH=OFF
cmake --build build --target tilvane
exec ./build/platform/desktop/tilvane "$@"
