#!/usr/bin/env bash
# talivo say --rate applies to the text it speaks: a faster rate gives
# shorter audio, a slower one longer audio.
# Usage: rate.sh BIN_DIR DATA_DIR WORK_DIR
set -uo pipefail
bin=$1 data=$2 work=$3
mkdir -p "$work"
text='\proso{# 0 0 100 0 0 s" 0 0 90 0 0 e" 120 0 90 115 0 v" 110 0 60 105 0 @" 105 0 50 100 0 n" 100 0 80 90 0 # 0 0 100 0 0}'
for r in 100 50 200; do
  (cd "$data" && timeout 60 "$bin/talivo" say --rate "$r" -o "$work/rate$r.wav" "$text") || { echo "FAIL: talivo --rate $r"; exit 1; }
done
n=$(soxi -s "$work/rate100.wav") slow=$(soxi -s "$work/rate50.wav") fast=$(soxi -s "$work/rate200.wav")
echo "samples: rate 100 $n, rate 50 $slow, rate 200 $fast"
[ "$slow" -gt "$n" ] && [ "$fast" -lt "$n" ]
