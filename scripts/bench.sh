#!/usr/bin/env bash
# Whole-process speed of `talivo say -o FILE` beside flite (kal16 voice) on
# the same texts in the same run: a long text (the sentences of
# scripts/bench_sentences.txt, several minutes of speech; talivo reads them as
# \proso text made by scripts/proso_text.sh, flite as plain text) and a short
# one ("hello"), talivo started from its engine image (build/data/*.dat) and
# from its data files. Each command runs RUNS times after one warm-up run;
# the median wall time is reported, with the times real time (seconds of
# audio per second of wall time), the milliseconds from start to WAV, the CPU
# time (user + system, the server included) and the peak resident memory of
# the largest process (the server for talivo). The machine's load average
# is printed first: the figures are only as quiet as the machine.
#   scripts/bench.sh [RUNS]        (default 5; needs the Release tree in build/)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
bin=build/bin
[ -x "$bin/talivo" ] || { echo "bench.sh: build the Release tree first (scripts/run.sh)" >&2; exit 1; }
command -v flite >/dev/null || { echo "bench.sh: flite is missing (scripts/deps.sh)" >&2; exit 1; }
command -v /usr/bin/time >/dev/null || { echo "bench.sh: /usr/bin/time is missing (Debian package time)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ls build/data/canaux16.dat >/dev/null || { echo "bench.sh: build/data/canaux16.dat is missing (target engine_images)" >&2; exit 1; }
# The same data without the images: the server starts from the files.
mkdir "$work/files" && ln -s "$PWD"/build/data/* "$work/files/" && rm "$work/files/"*.dat "$work/files/talivo.reg"
sed "s|^\(Data\(Common\)\? *= *\).*|\1$work/files|" build/data/talivo.reg >"$work/files.reg"

scripts/proso_text.sh <scripts/bench_sentences.txt >"$work/long.txt"
printf '%s\n' '\proso{# 0 0 100 0 0 h" 0 0 60 0 0 @" 110 0 60 105 0 l" 105 0 70 100 0 ou" 120 0 200 90 0 # 0 0 100 0 0}' \
  >"$work/short.txt"
echo hello >"$work/short_plain.txt"

# Medians over RUNS runs of a command (one warm-up run first): wall ms and
# CPU ms (user + system of it and its children, bash's `time`), then the peak
# resident KiB of its largest process (one more run under /usr/bin/time,
# through a `bash -c`); the command's failure stops the bench.
measure() {
  local i peak
  "$@" >/dev/null
  for ((i = 0; i < runs; i++)); do
    { time "$@" >/dev/null; } 2>&1
  done | awk '{ w[NR] = $1 * 1000; c[NR] = ($2 + $3) * 1000 }
    function med(a, n,  i, j, t) { for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
                                   return a[int((n + 1) / 2)] }
    END { printf "%.1f %.1f ", med(w, NR), med(c, NR) }'
  /usr/bin/time -f "%M" -o "$work/peak.txt" bash -c '"$@"' bench "$@" >/dev/null
  cat "$work/peak.txt"
}
TIMEFORMAT='%3R %3U %3S'

talivo() { "$bin/talivo" say -o "$work/$1.wav" - <"$work/$1.txt"; }
talivo_files() { TALIVO_REGISTRY=$work/files.reg "$bin/talivo" say -o "$work/$1_files.wav" - <"$work/$1.txt"; }
flite_say() { flite -voice kal16 -f "$2" -o "$work/$1.wav"; }
export -f talivo talivo_files flite_say
export bin work

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
printf '%-6s %-13s %9s %9s %9s %9s %13s\n' text engine "audio s" "wall ms" "cpu ms" "peak KiB" "x real time"
row() {  # text engine wav "wall_ms cpu_ms peak_kib"
  local audio
  audio=$(soxi -D "$work/$3.wav")
  set -- "$1" "$2" "$audio" $4
  awk -v t="$1" -v e="$2" -v a="$3" -v w="$4" -v c="$5" -v m="$6" \
    'BEGIN { printf "%-6s %-13s %9.2f %9.1f %9.1f %9d %13.0f\n", t, e, a, w, c, m, a / (w / 1000) }'
}
row long "talivo image" long "$(measure talivo long)"
row long "talivo files" long_files "$(measure talivo_files long)"
row long flite flite_long "$(measure flite_say flite_long scripts/bench_sentences.txt)"
row short "talivo image" short "$(measure talivo short)"
row short "talivo files" short_files "$(measure talivo_files short)"
row short flite flite_short "$(measure flite_say flite_short "$work/short_plain.txt")"
echo "(median of $runs runs each; wall ms of the short text: from start to WAV)"
