#!/usr/bin/env bash
# End-to-end listening test: talivo speaks a \proso text of a few words
# through the server and the whole chain of data/ to a 16 kHz WAV file, and
# pocketsphinx must hear the words. Skipped (77) while the engine lacks the
# regulator or the synthesizer, or when pocketsphinx is not installable.
# Usage: speak.sh BIN_DIR DATA_DIR WORK_DIR
set -uo pipefail
bin=$1 data=$2 work=$3
mkdir -p "$work"
probe=$(cd "$data" && "$bin/wsyc" /e - /c canaux16.dsc /v voix16.dsc /r rsrc.dsc 2>&1 </dev/null)
if grep -q "absent de ce noyau" <<<"$probe"; then
  echo "SKIP: the module table lacks rgl or tds: the chain of canaux16.dsc cannot run yet"
  exit 77
fi
if ! command -v pocketsphinx_continuous >/dev/null; then
  echo "SKIP: pocketsphinx is not installed"
  exit 77
fi
wav=$work/spoken.wav
# "one two three" in the voice's phones
text='\proso{w 0 0 80 0 0 V 0 0 80 0 0 n 0 0 80 0 0 # 0 0 100 0 0 t 0 0 80 0 0 u 0 0 120 0 0 # 0 0 100 0 0 T 0 0 80 0 0 r 0 0 60 0 0 i 0 0 140 0 0}'
cd "$data" && "$bin/talivo" say -o "$wav" --events "$work/events.txt" "$text" || exit 1
[ "$(soxi -r "$wav")" = 16000 ] || { echo "not 16000 Hz"; exit 1; }
heard=$(pocketsphinx_continuous -infile "$wav" 2>"$work/pocketsphinx.log")
echo "heard: $heard"
found=0
for w in one two three; do grep -qw "$w" <<<"$heard" && found=$((found + 1)); done
echo "$found of 3 words recognised"
[ "$found" -ge 2 ]
