#!/usr/bin/env bash
# Builds a Release tree and prints the benchmark summary: every Google Benchmark program, the
# start-up time to the first title frame (shipped catalogue and five full 1500-stage files) and
# the peak resident memory of a headless tour. Run by hand, not in CI:  bash scripts/bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD=${BENCH_BUILD_DIR:-build-rel}
OUT=${BENCH_OUT:-$BUILD/bench-summary.txt}
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTILVANE_TESTS=OFF > /dev/null
cmake --build "$BUILD" -j "$(nproc)"
: > "$OUT"
say() { echo "$@" | tee -a "$OUT"; }

say "== Google Benchmark programs"
for b in "$BUILD"/bench/bench_*; do
  [ -x "$b" ] || continue
  say "-- $(basename "$b")"
  "$b" --benchmark_min_time=0.2 2>/dev/null | tee -a "$OUT"
done

TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
TILVANE="$BUILD/platform/desktop/tilvane"
printf 'quit\n' > "$TMP/first-frame.txt"
# The title's first frame: the program starts, loads everything, draws one frame and ends.
startup() {  # startup LABEL EXTRA_ARGS...
  local label=$1; shift
  local runs=15 times=()
  for i in $(seq $runs); do
    rm -rf "$TMP/data"
    local t0 t1
    t0=$(date +%s%N)
    "$TILVANE" --headless --data-dir "$TMP/data" "$@" --script "$TMP/first-frame.txt" > /dev/null 2>&1
    t1=$(date +%s%N)
    times+=($(( (t1 - t0) / 1000000 )))
  done
  local sorted
  sorted=$(printf '%s\n' "${times[@]}" | sort -n)
  say "$label: median $(echo "$sorted" | sed -n "$(( (runs + 1) / 2 ))p") ms, max $(echo "$sorted" | tail -1) ms over $runs runs (whole process, start to exit)"
}
say "== start-up to the first title frame, headless"
startup "shipped catalogue"
"$BUILD/tools/stagefill/stagefill" Resources/data "$TMP/full"
startup "five full 1500-stage files" --resources "$TMP/full" --resources Resources --resources "$BUILD/Resources"

say "== peak resident memory of a headless tour (title, stage list, a 20x20 board, back to the list)"
cat > "$TMP/tour.txt" <<'SCRIPT'
wait 1.5
tap 360 427
wait 1
tap 613 1180
wait 1
tap 114 944
wait 2
tap 360 640
wait 2
key back
wait 1
tap 239 555
wait 1
SCRIPT
peak() {  # peak LABEL: the tour on the data directory as it stands
  /usr/bin/time -f "%M" -o "$TMP/rss" "$TILVANE" --headless --data-dir "$TMP/data" --script "$TMP/tour.txt" > /dev/null 2>&1 || true
  say "peak RSS, $1: $(( $(cat "$TMP/rss") / 1024 )) MB"
}
rm -rf "$TMP/data"
peak "a new player (numbered icons only)"
# The worst case: every stage of the four tabs cleared, so the 20x20 page is 80 thumbnails, each a
# 360 x 360 render texture.
cleared() { local s="" i; for ((i = 0; i < $1; i++)); do s+="1,"; done; echo "${s}0"; }
rm -rf "$TMP/data" && mkdir -p "$TMP/data"
printf '{"BREAK_INFO_0":"%s","BREAK_INFO_1":"%s","BREAK_INFO_2":"%s","BREAK_INFO_3":"%s","PLAY_CNT":5}' \
  "$(cleared 160)" "$(cleared 160)" "$(cleared 80)" "$(cleared 80)" > "$TMP/data/settings.json"
peak "every stage of the four tabs cleared"
say "(summary written to $OUT)"
