#!/usr/bin/env bash
# Sets up a fresh machine, builds everything and runs the whole test suite, then again under
# AddressSanitizer + UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh test

JOBS=$(nproc)
# The robustness suites (tests/robust: kill-at-any-moment runs, resume cases, the monkey) run here
# too; TILVANE_QUICK=1 leaves them out for a fast local round.
EXCLUDE=()
if [ "${TILVANE_QUICK:-}" = "1" ]; then EXCLUDE=(-E "KillTest|MonkeyTest|ResumeTest|CrashPoints"); fi
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
WERROR=OFF
if [ "${CI:-}" = "true" ]; then WERROR=ON; fi

echo "== format check (clang-format)"
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror

echo "== build (RelWithDebInfo)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTILVANE_TESTS=ON -DTILVANE_BENCH=ON \
  -DTILVANE_WERROR=$WERROR
cmake --build build -j "$JOBS"
echo "== tests"
ctest --test-dir build --output-on-failure -j "$JOBS" --timeout 600 "${EXCLUDE[@]}"

# The browser build and its test in headless Chromium, where emscripten and Chromium can be had:
# built at -O1 (the test needs no speed, and the link is quicker) from the resources build/ drew.
if [ "${TILVANE_SKIP_WEB:-}" = "1" ]; then
  echo "== web: skipped (TILVANE_SKIP_WEB=1)"
elif ! bash scripts/install-deps.sh web-test > build/web-deps.log 2>&1; then
  echo "== web: skipped: emscripten or Chromium cannot be installed here (see build/web-deps.log)"
elif [ ! -f tests/web/node_modules/playwright-core/package.json ] &&
  ! (cd tests/web && npm ci --no-audit --no-fund > ../../build/web-npm.log 2>&1); then
  echo "== web: skipped: playwright-core cannot be installed from npm (see build/web-npm.log)"
else
  echo "== web build (-O1) and browser test (headless Chromium)"
  TILVANE_WEB_DIR=build-web-test TILVANE_WEB_OPT=-O1 bash scripts/web.sh
  node tests/web/run.mjs --web build-web-test
  node tests/web/device.mjs --web build-web-test
fi

# clang sees faults gcc lets pass (and the other way round): the whole tree must build clean with both.
if [ "${TILVANE_SKIP_CLANG:-}" != "1" ]; then
  echo "== build (clang, warnings are errors)"
  CC=clang CXX=clang++ cmake -S . -B build-clang -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTILVANE_TESTS=ON -DTILVANE_BENCH=ON -DTILVANE_WERROR=ON > build-clang.configure.log
  cmake --build build-clang -j "$JOBS"
fi

if [ "${TILVANE_SKIP_SANITIZE:-}" != "1" ]; then
  echo "== build (ASan + UBSan)"
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTILVANE_SANITIZE=ON \
    -DTILVANE_TESTS=ON -DTILVANE_BENCH=OFF -DTILVANE_WERROR=$WERROR
  cmake --build build-asan -j "$JOBS"
  echo "== tests under sanitizers"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure -j "$JOBS" --timeout 900 "${EXCLUDE[@]}"
fi

if [ "${TILVANE_SKIP_FUZZ:-}" != "1" ]; then
  echo "== fuzz smoke (clang + libFuzzer)"
  if [ "${CI:-}" = "true" ]; then export FUZZ_SECONDS=${FUZZ_SECONDS:-30}; else export FUZZ_SECONDS=${FUZZ_SECONDS:-10}; fi
  bash scripts/fuzz-smoke.sh
fi
echo "== all passed"
