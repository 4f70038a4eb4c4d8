#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a short time (FUZZ_SECONDS, default
# 30) over a corpus seeded from the real files under tests/ and Resources/. Fails on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${FUZZ_SECONDS:-30}
BUILD=${FUZZ_BUILD_DIR:-build-fuzz}
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTILVANE_FUZZ=ON \
  -DTILVANE_TESTS=OFF -DTILVANE_BENCH=OFF > "$BUILD.configure.log"
cmake --build "$BUILD" --target fuzz_all -j "$(nproc)"

seed() {  # seed DIR FILES...
  local dir=$1; shift
  mkdir -p "$dir"
  for f in "$@"; do [ -f "$f" ] && cp "$f" "$dir/" || true; done
}
CORPUS="$BUILD/corpus"
seed "$CORPUS/fuzz_stagefile" Resources/data/*.dat tests/fixtures/stages/* tests/fixtures/game/*.dat
seed "$CORPUS/fuzz_puzzle_text" tests/fixtures/formats/*
seed "$CORPUS/fuzz_settings_json" tests/fixtures/game/*.json
printf '{"SOUND_FX":true,"CUR_MAP":1,"SAVED_DATA":"0,0,2"}' > "$CORPUS/fuzz_settings_json/small.json"
seed "$CORPUS/fuzz_sheet_plist" tests/fixtures/render/*.plist tests/fixtures/board/*.plist
seed "$CORPUS/fuzz_particle_plist" Resources/art/particle/*.plist tests/fixtures/render/*.plist
# The shipped stage pictures, each behind the byte that names its board size (size x 2: a file).
mkdir -p "$CORPUS/fuzz_picture_slicing"
for f in Resources/map/*/*.png; do
  size=$(basename "$(dirname "$f")")
  { printf "\\$(printf '%03o' $((size * 2)))"; cat "$f"; } > "$CORPUS/fuzz_picture_slicing/$size-$(basename "$f")"
done
# Pictures as screens load them: small real ones and the forged headers of the render tests.
seed "$CORPUS/fuzz_texture_picture" tests/fixtures/render/*.png tests/fixtures/editor/*.png
# Board play reads its choices from the bytes: any bytes will do, the stage files give varied ones.
mkdir -p "$CORPUS/fuzz_board_moves"
for f in Resources/data/*.dat; do head -c 6000 "$f" > "$CORPUS/fuzz_board_moves/$(basename "$f")"; done
printf '\x00\x10\x00' > "$CORPUS/fuzz_board_moves/empty-5x5"
mkdir -p "$CORPUS/fuzz_settings_text" "$CORPUS/fuzz_http_body"
printf '\x000,0,2,0,1' > "$CORPUS/fuzz_settings_text/board"
printf '\x011,2,1,0' > "$CORPUS/fuzz_settings_text/flags"
printf '000123' > "$CORPUS/fuzz_http_body/count"
printf 'abc' > "$CORPUS/fuzz_http_body/text"
# Requests as the fuzz target reads them: target, method, then header lines.
mkdir -p "$CORPUS/fuzz_ranking_request"
q=/service/grivlet_process2.php
printf '%s?process=select&gubun=04&type=1&stage=10\nGET\nContent-Type: text/html\nUser-Agent: Mozilla/5.0 (compatible; MSIE 5.0;* Windows NT)' "$q" \
  > "$CORPUS/fuzz_ranking_request/select"
printf '%s?process=update&gubun=04&type=1&stage=10&score=95\nGET\nUser-Agent: x' "$q" > "$CORPUS/fuzz_ranking_request/update"
printf '%s?process=update&gubun=04&type=4&stage=%%41&score=359999&x=1\nPOST' "$q" > "$CORPUS/fuzz_ranking_request/odd"
for target in "$BUILD"/tests/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  mkdir -p "$CORPUS/$name" "$BUILD/findings/$name"
  extra=()
  if [ -d "$CORPUS/${name}_seed" ]; then extra+=("$CORPUS/${name}_seed"); fi
  echo "== $name for ${SECONDS_EACH}s"
  "$target" -max_total_time="$SECONDS_EACH" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$BUILD/findings/$name/" -print_final_stats=1 "$CORPUS/$name" "${extra[@]}" \
    2>"$BUILD/$name.log" || { tail -50 "$BUILD/$name.log"; echo "fuzz: $name found a fault"; exit 1; }
  grep -E "stat::number_of_executed_units|stat::average_exec_per_sec" "$BUILD/$name.log" | sed "s/^/$name: /"
done
