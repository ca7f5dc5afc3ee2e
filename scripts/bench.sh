#!/usr/bin/env bash
# Whole-process speed of `talivo say -o FILE` beside flite (kal16 voice) on
# the same texts in the same run: a long text (the sentences of
# scripts/bench_sentences.txt, several minutes of speech; talivo reads them as
# \proso text made by scripts/proso_text.sh, flite as plain text) and a short
# one ("hello"). Each command runs RUNS times after one warm-up run; the
# median wall time is reported, with the times real time (seconds of audio
# per second of wall time) and the milliseconds from start to WAV.
#   scripts/bench.sh [RUNS]        (default 5; needs the Release tree in build/)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
bin=build/bin
[ -x "$bin/talivo" ] || { echo "bench.sh: build the Release tree first (scripts/run.sh)" >&2; exit 1; }
command -v flite >/dev/null || { echo "bench.sh: flite is missing (scripts/deps.sh)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

scripts/proso_text.sh <scripts/bench_sentences.txt >"$work/long.txt"
printf '%s\n' '\proso{# 0 0 100 0 0 h" 0 0 60 0 0 @" 110 0 60 105 0 l" 105 0 70 100 0 ou" 120 0 200 90 0 # 0 0 100 0 0}' \
  >"$work/short.txt"
echo hello >"$work/short_plain.txt"

# Median wall time in milliseconds of RUNS runs of a command (one warm-up
# run first); the command's failure stops the bench.
wall_ms() {
  local i t0 t1
  "$@" >/dev/null
  for ((i = 0; i < runs; i++)); do
    t0=$EPOCHREALTIME
    "$@" >/dev/null
    t1=$EPOCHREALTIME
    echo "$t0 $t1"
  done | awk '{ print ($2 - $1) * 1000 }' | sort -g | awk '{ a[NR] = $1 } END { printf "%.1f", a[int((NR + 1) / 2)] }'
}

talivo() { "$bin/talivo" say -o "$work/$1.wav" - <"$work/$1.txt"; }
flite_say() { flite -voice kal16 -f "$2" -o "$work/$1.wav"; }

printf '%-6s %-7s %9s %9s %13s\n' text engine "audio s" "wall ms" "x real time"
row() {  # text engine wav wall_ms
  local audio
  audio=$(soxi -D "$work/$3.wav")
  awk -v t="$1" -v e="$2" -v a="$audio" -v w="$4" 'BEGIN { printf "%-6s %-7s %9.2f %9.1f %13.0f\n", t, e, a, w, a / (w / 1000) }'
}
row long talivo long "$(wall_ms talivo long)"
row long flite flite_long "$(wall_ms flite_say flite_long scripts/bench_sentences.txt)"
row short talivo short "$(wall_ms talivo short)"
row short flite flite_short "$(wall_ms flite_say flite_short "$work/short_plain.txt")"
echo "(median of $runs runs each; wall ms of the short text: from start to WAV)"
