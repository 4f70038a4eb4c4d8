#!/usr/bin/env bash
# Builds a Release tree and prints the benchmark summary: every Google Benchmark program, then the
# table of targets, each row with what this run measured, its target and "met" or "NOT met".
# Ratios are to floors measured in the same run. Run by hand, not in CI:  bash scripts/bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD=${BENCH_BUILD_DIR:-build-rel}
OUT=${BENCH_OUT:-$BUILD/bench-summary.txt}
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTILVANE_BENCH=ON -DTILVANE_TESTS=OFF > /dev/null
cmake --build "$BUILD" -j "${BENCH_JOBS:-$(nproc)}"
: > "$OUT"
say() { echo "$@" | tee -a "$OUT"; }
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

say "== Google Benchmark programs"
for b in "$BUILD"/bench/bench_*; do
  [ -x "$b" ] || continue
  say "-- $(basename "$b")"
  # Without colour codes, so the rows below can be read back.
  "$b" --benchmark_color=false 2>/dev/null | sed 's/\x1b\[[0-9;]*m//g' | tee -a "$OUT" > "$TMP/$(basename "$b").txt"
  cat "$TMP/$(basename "$b").txt"
done

say "== peak resident memory of a headless tour (title, stage list, a 20x20 board, back to the list)"
TILVANE="$BUILD/platform/desktop/tilvane"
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
peak() {  # peak NAME: the tour on the data directory as it stands, the median of three runs in MB
  local runs=()
  for i in 1 2 3; do
    cp -r "$TMP/data" "$TMP/run" 2>/dev/null || mkdir -p "$TMP/run"
    /usr/bin/time -f "%M" -o "$TMP/rss" "$TILVANE" --headless --data-dir "$TMP/run" \
      --ranking-url http://127.0.0.1:9/ --script "$TMP/tour.txt" > /dev/null 2>&1 || true
    runs+=($(( $(tail -1 "$TMP/rss") / 1024 )))
    rm -rf "$TMP/run"
  done
  local m
  m=$(printf '%s\n' "${runs[@]}" | sort -n | sed -n 2p)
  say "peak RSS, $1: $m MB (runs: ${runs[*]})"
  echo "$m" > "$TMP/peak-$2"
}
rm -rf "$TMP/data" && mkdir -p "$TMP/data"
peak "a new player (numbered icons only)" new
# The worst case: every stage of the four tabs cleared, so the 20x20 page is 80 thumbnails.
cleared() { local s="" i; for ((i = 0; i < $1; i++)); do s+="1,"; done; echo "${s}0"; }
printf '{"BREAK_INFO_0":"%s","BREAK_INFO_1":"%s","BREAK_INFO_2":"%s","BREAK_INFO_3":"%s","PLAY_CNT":5}' \
  "$(cleared 160)" "$(cleared 160)" "$(cleared 80)" "$(cleared 80)" > "$TMP/data/settings.json"
peak "every stage of the four tabs cleared" all

# median aggregate of a Google Benchmark row, in the row's unit.
gmedian() { grep -m1 -- "$2.*_median" "$TMP/$1" 2>/dev/null | awk '{print $2}'; }
row() {  # row LABEL VALUE UNIT TARGET
  local verdict="NOT met"
  if [ -n "$2" ] && awk -v v="$2" -v t="$4" 'BEGIN { exit !(v <= t) }'; then verdict="met"; fi
  printf '%-78s %10s %-3s  target <= %-6s %s\n' "$1" "${2:-(none)}" "$3" "$4" "$verdict" | tee -a "$OUT"
}
say ""
say "== targets (this machine, this run)"
row "start-up to the first drawn title frame, ratio to a minimal SDL program" \
  "$(grep -m1 'start-up to the first drawn' "$TMP/bench_startup.txt" | sed 's/.*ratio \([0-9.]*\).*/\1/')" x 3
# said LINE-START FILE: the number after the first "LINE-START" line's colon, as the program printed it.
said() { grep -m1 -- "^$1" "$TMP/$2" 2>/dev/null | sed 's/^[^:]*: \([0-9.]*\).*/\1/'; }
row "play frame, 25 x 25 half filled (313 of 625 cells)" "$(said "play frame 25 x 25" bench_playscreen.txt)" ms 2
row "play frame, 20 x 20 half filled" "$(said "play frame 20 x 20" bench_playscreen.txt)" ms 2
row "page turn of the stage list (80 cleared 20 x 20 thumbnails rebuilt + the frame)" \
  "$(said "page turn" bench_stagepage.txt)" ms 3
row "entering the stage list, first visit of a tab (frame included)" \
  "$(said "first visit of the stage list" bench_stagepage.txt)" ms 5
row "end of a full-row drag on 25 x 25 through the engine's touch dispatch" \
  "$(gmedian bench_board.txt BM_BoardDragEnd25Dispatched)" us 20
row "peak resident memory, headless tour of a new player" "$(cat "$TMP/peak-new")" MB 48
row "peak resident memory, headless tour of a player with every stage cleared" "$(cat "$TMP/peak-all")" MB 56
row "catalogue load, 7,500 stages" "$(grep -m1 'catalogue load: median' "$TMP/bench_catalogue.txt" | awk '{print $4}')" ms 2
say "(summary written to $OUT)"
