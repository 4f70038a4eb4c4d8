#!/usr/bin/env bash
# Long robustness runs, far beyond CI's counts: the kill-at-any-moment test and the monkey, their
# eight shards spread over the machine's cores, with one seed printed for replaying.
#   scripts/robust.sh [BUILD_DIR]          (default: build; a sanitizer build works too)
#   TILVANE_SEED=...  TILVANE_KILL_RUNS=... (default 2000)  TILVANE_MONKEY_EVENTS=... (default 1000000)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
export TILVANE_KILL_RUNS=${TILVANE_KILL_RUNS:-2000}
export TILVANE_MONKEY_EVENTS=${TILVANE_MONKEY_EVENTS:-1000000}
export TILVANE_SEED=${TILVANE_SEED:-$(date +%s)}
cmake --build "$BUILD" --target robust_kill_tests robust_monkey_tests robust_resume_tests
echo "robust: TILVANE_SEED=$TILVANE_SEED, $TILVANE_KILL_RUNS kill runs, $TILVANE_MONKEY_EVENTS monkey events"
LOGS=$(mktemp -d "${TMPDIR:-/tmp}/tilvane-robust-XXXXXX")
jobs=()
for suite in kill monkey; do
  for shard in 0 1 2 3 4 5 6 7; do jobs+=("$suite $shard"); done
done
run() {  # run SUITE SHARD
  local exe filter
  if [ "$1" = kill ]; then exe=robust_kill_tests filter="Shards/KillTest.*/$2"
  else exe=robust_monkey_tests filter="Shards/MonkeyTest.*/$2"; fi
  if "$BUILD/tests/robust/$exe" --gtest_filter="$filter" > "$LOGS/$1-$2.log" 2>&1; then
    echo "robust: $1 shard $2 passed"
  else
    echo "robust: $1 shard $2 FAILED (log: $LOGS/$1-$2.log)"
    return 1
  fi
}
export -f run
export BUILD LOGS
status=0
printf '%s\n' "${jobs[@]}" | xargs -P "$(nproc)" -L 1 bash -c 'run $0 $1' || status=1
"$BUILD/tests/robust/robust_resume_tests" > "$LOGS/resume.log" 2>&1 || { echo "robust: resume cases FAILED (log: $LOGS/resume.log)"; status=1; }
grep -h "^kill test: [0-9]\|^monkey: [0-9]" "$LOGS"/*.log || true
echo "robust: logs in $LOGS"
exit $status
