#!/usr/bin/env bash
# Whole-process speed and memory of `talivo say` beside flite (kal16 voice)
# on the same texts in the same run:
#  - speed: a long plain English text (the sentences of
#    scripts/bench_sentences.txt, several minutes of speech), the same text
#    written as phones (\proso, made by scripts/proso_text.sh), "Hello." and
#    "hello" as \proso; talivo started from its engine image
#    (build/data/*.dat) and from its data files. Each command runs RUNS times
#    after one warm-up run; the median wall time is reported, with the times
#    real time (seconds of audio per second of wall time), the milliseconds
#    from start to WAV, the CPU time (user + system, the server included) and
#    the peak resident memory of the largest process (the server for talivo);
#  - memory: the peak resident memory of talivo's client and server apart, on
#    the long text and on texts of 10,000 and 100,000 words
#    (scripts/words_text.sh), rendered to /dev/null; flite's on the long text
#    and on 10,000 words (it keeps the whole wave in memory);
#  - first audio: milliseconds from start to the first byte a player gets,
#    with `talivo say` playing (real-time pacing on) through a stand-in
#    player (an `aplay` first on the PATH that notes when its first byte
#    comes), and flite writing its WAV into the same stand-in.
# The machine's load average is printed first: the figures are only as quiet
# as the machine.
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

cp scripts/bench_sentences.txt "$work/long.txt"
scripts/proso_text.sh <scripts/bench_sentences.txt >"$work/proso.txt"
printf '%s\n' '\proso{# 0 0 100 0 0 h" 0 0 60 0 0 @" 110 0 60 105 0 l" 105 0 70 100 0 ou" 120 0 200 90 0 # 0 0 100 0 0}' \
  >"$work/short.txt"
echo 'Hello.' >"$work/hello.txt"
echo hello >"$work/short_plain.txt"

# Medians over RUNS runs of a command (one warm-up run first): wall ms and
# CPU ms (user + system of it and its children, bash's `time`), then the peak
# resident KiB of its largest process (one more run under /usr/bin/time,
# through a `bash -c`); the command's failure stops the bench.
median() { sort -n | awk '{ v[NR] = $1 } END { printf "%.1f", v[int((NR + 1) / 2)] }'; }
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
echo
echo "Speed (median of $runs runs; wall ms of a short text: from start to WAV)"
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
row long flite flite_long "$(measure flite_say flite_long "$work/long.txt")"
row proso "talivo image" proso "$(measure talivo proso)"
row hello "talivo image" hello "$(measure talivo hello)"
row hello "talivo files" hello_files "$(measure talivo_files hello)"
row hello flite flite_hello "$(measure flite_say flite_hello "$work/hello.txt")"
row short "talivo image" short "$(measure talivo short)"
row short "talivo files" short_files "$(measure talivo_files short)"
row short flite flite_short "$(measure flite_say flite_short "$work/short_plain.txt")"

# Peak resident KiB of talivo's client and of its server, apart: the server
# runs under /usr/bin/time (a copy of talivo in a folder of its own starts
# the mirsrv beside it: a script that does so), the client's high-water mark
# (VmHWM) is read every 10 ms while it runs.
mkdir "$work/bin"
cp "$bin/talivo" "$work/bin/talivo"
ln -s "$PWD/build/data" "$work/data"
cat >"$work/bin/mirsrv" <<SH
#!/bin/sh
exec /usr/bin/time -f "%M" -o "$work/server_peak.txt" "$PWD/$bin/mirsrv" "\$@"
SH
chmod +x "$work/bin/mirsrv"
peaks() {  # text file
  local pid c=0 v
  rm -f "$work/server_peak.txt"
  "$work/bin/talivo" say -o /dev/null - <"$1" &
  pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    v=$(awk '/^VmHWM/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true)
    [ -n "$v" ] && [ "$v" -gt "$c" ] && c=$v
    sleep 0.01
  done
  wait "$pid" || { echo "bench.sh: talivo failed on $1" >&2; exit 1; }
  echo "$c $(cat "$work/server_peak.txt")"
}
flite_peak() { /usr/bin/time -f "%M" -o "$work/peak.txt" flite -voice kal16 -f "$1" -o /dev/null && cat "$work/peak.txt"; }
scripts/words_text.sh 10000 >"$work/w10k.txt"
scripts/words_text.sh 100000 >"$work/w100k.txt"
echo
echo "Peak resident memory (KiB), rendered to /dev/null"
printf '%-14s %13s %13s %13s\n' text "talivo client" "talivo server" flite
read -r c s <<<"$(peaks "$work/long.txt")"
printf '%-14s %13d %13d %13d\n' long "$c" "$s" "$(flite_peak "$work/long.txt")"
read -r c s <<<"$(peaks "$work/w10k.txt")"
printf '%-14s %13d %13d %13d\n' "10,000 words" "$c" "$s" "$(flite_peak "$work/w10k.txt")"
read -r c s <<<"$(peaks "$work/w100k.txt")"
printf '%-14s %13d %13d %13s\n' "100,000 words" "$c" "$s" "-"

# First audio: a stand-in player, found first on the PATH as aplay, that
# writes the time it starts and the time its first byte comes, and takes the
# rest. Its own start (a bash) is not talivo's: it is printed beside, and a
# first byte that comes as soon as the player reads is bounded by it.
mkdir "$work/player"
cat >"$work/player/aplay" <<'SH'
#!/bin/bash
echo "$EPOCHREALTIME" >"$STAMP.start"
IFS= read -r -d '' -n 1 _ || true
echo "$EPOCHREALTIME" >"$STAMP"
exec cat >/dev/null
SH
chmod +x "$work/player/aplay"
first_audio() {  # command...: ms from its start to the player's first byte, and to the player's start
  local t0
  rm -f "$work/stamp" "$work/stamp.start"
  t0=$EPOCHREALTIME
  STAMP=$work/stamp PATH="$work/player:$PATH" "$@" >/dev/null
  awk -v a="$t0" -v b="$(cat "$work/stamp")" -v s="$(cat "$work/stamp.start")" \
    'BEGIN { printf "%.1f %.1f\n", (b - a) * 1000, (s - a) * 1000 }'
}
played="Hello. How are you today?"
talivo_play() { "$bin/talivo" say "$played"; }
flite_play() { flite -voice kal16 -t "$played" -o /dev/stdout | aplay; }
# The stand-in takes the audio at once, but the servers of the machine share
# one real-time clock of the audio sent (up to 4 s ahead): a real player would
# still be playing the last run's audio. Each run waits until it has played.
"$bin/talivo" say -o "$work/played.wav" "$played"
pause=$(awk -v d="$(soxi -D "$work/played.wav")" 'BEGIN { print d + 0.2 }')
paced() { sleep "$pause"; "$@"; }
first_audio talivo_play >/dev/null && first_audio flite_play >/dev/null
for ((i = 0; i < runs; i++)); do paced first_audio talivo_play; done >"$work/talivo_first.txt"
for ((i = 0; i < runs; i++)); do first_audio flite_play; done >"$work/flite_first.txt"
ta=$(cut -d' ' -f1 "$work/talivo_first.txt" | median)
fa=$(cut -d' ' -f1 "$work/flite_first.txt" | median)
tp=$(cut -d' ' -f2 "$work/talivo_first.txt" | median)
fp=$(cut -d' ' -f2 "$work/flite_first.txt" | median)
echo
echo "First audio (ms from start to the player's first byte, median of $runs runs, \"$played\" played):"
echo "talivo $ta (pacing on), flite $fa (its WAV into the same player)"
echo "the stand-in player itself started at: talivo $tp, flite $fp"
