#!/usr/bin/env bash
# Builds Tilvane for the browser into build-web/ (index.html with index.js, index.wasm and
# index.data beside it, loadable from any static file server) and serves it.
#   web.sh [build]                         install what is missing, draw the resources with the
#                                          desktop build (build/), build the page
#   web.sh serve [--host ADDR] [--port N]  the same, then serve build-web/ (127.0.0.1:8080
#                                          unless told otherwise) until Ctrl+C
# TILVANE_WEB_BUILD_TYPE is the CMake build type (Release unless set), TILVANE_WEB_OPT an
# optimisation level for compiling and linking instead of the build type's (the test's -O1),
# TILVANE_WEB_DIR the folder (build-web), TILVANE_HOST_BUILD the desktop build whose
# resources are packed (build).
set -euo pipefail
cd "$(dirname "$0")/.."

mode=build
case "${1:-}" in
  build | serve)
    mode=$1
    shift
    ;;
esac
if [ "$mode" = build ] && [ $# -gt 0 ]; then
  echo "usage: web.sh [build] | web.sh serve [--host ADDR] [--port N]" >&2
  exit 2
fi

bash scripts/install-deps.sh web

WEB_DIR=${TILVANE_WEB_DIR:-build-web}
HOST_DIR=${TILVANE_HOST_BUILD:-build}
BUILD_TYPE=${TILVANE_WEB_BUILD_TYPE:-Release}
JOBS=${TILVANE_JOBS:-$(nproc)}
# emscripten's JavaScript optimiser loads Debian's acorn, which a node from elsewhere does not
# look for; and its scripts want the system Python's modules.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
if [ -z "${EMSDK_PYTHON:-}" ] && [ -x /usr/bin/python3 ]; then export EMSDK_PYTHON=/usr/bin/python3; fi

echo "== web: the pictures and sounds, drawn by the desktop build in $HOST_DIR/"
if [ ! -f "$HOST_DIR/CMakeCache.txt" ]; then
  cmake -S . -B "$HOST_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTILVANE_TESTS=OFF -DTILVANE_BENCH=OFF
fi
cmake --build "$HOST_DIR" -j "$JOBS" --target resources

echo "== web: the page ($BUILD_TYPE${TILVANE_WEB_OPT:+, $TILVANE_WEB_OPT}) in $WEB_DIR/"
extra=()
if command -v ccache > /dev/null; then
  extra=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
if [ -n "${TILVANE_WEB_OPT:-}" ]; then
  flags="$TILVANE_WEB_OPT -DNDEBUG"
  extra+=(-DCMAKE_C_FLAGS_RELEASE="$flags" -DCMAKE_CXX_FLAGS_RELEASE="$flags"
    -DCMAKE_EXE_LINKER_FLAGS_RELEASE="$TILVANE_WEB_OPT")
  BUILD_TYPE=Release
else
  # A level set by an earlier run stays in the cache: back to the build type's own.
  extra+=(-UCMAKE_C_FLAGS_RELEASE -UCMAKE_CXX_FLAGS_RELEASE -UCMAKE_EXE_LINKER_FLAGS_RELEASE)
fi
mkdir -p "$WEB_DIR"
emcmake cmake -S . -B "$WEB_DIR" -G Ninja -DCMAKE_BUILD_TYPE="$BUILD_TYPE" \
  -DTILVANE_HOST_RESOURCES="$PWD/$HOST_DIR/Resources" "${extra[@]}" > "$WEB_DIR/configure.log" ||
  {
    cat "$WEB_DIR/configure.log"
    exit 1
  }
cmake --build "$WEB_DIR" -j "$JOBS"
if [ -f "$WEB_DIR/index.html" ]; then echo "web: built $WEB_DIR/index.html"; else echo "web: no page built (platform/web/ is missing)"; fi

if [ "$mode" = serve ]; then
  exec node scripts/web-serve.mjs --dir "$WEB_DIR" "$@"
fi
