#!/usr/bin/env bash
# End-to-end listening test: talivo speaks a \proso text of five digits
# through the server and the whole chain of the data directory to a 16 kHz
# WAV file, and pocketsphinx must hear at least three of them. Skipped (77)
# only when pocketsphinx cannot be installed on this machine.
# Usage: speak.sh BIN_DIR DATA_DIR WORK_DIR
set -uo pipefail
bin=$1 data=$2 work=$3
mkdir -p "$work"
if ! command -v pocketsphinx_continuous >/dev/null; then
  if apt-cache policy pocketsphinx 2>/dev/null | grep -q 'Candidate: [0-9]'; then
    echo "FAIL: pocketsphinx is installable but not installed (scripts/deps.sh installs it)"
    exit 1
  fi
  echo "SKIP: pocketsphinx is not installable on this machine"
  exit 77
fi
wav=$work/spoken.wav
rm -f "$wav"
# one two three seven nine: phone label, start pitch, 0, then segments of
# duration (ms), end pitch, 0; a pause between the words.
p='# 0 0 250 0 0'
text="\\proso{$p w\" 120 0 70 125 0 uh\" 125 0 120 115 0 n\" 115 0 120 90 0 $p"
text+=" t\" 0 0 80 0 0 uu\" 125 0 220 95 0 $p"
text+=" th\" 0 0 90 0 0 r\" 120 0 60 125 0 ii\" 125 0 200 95 0 $p"
text+=" s\" 0 0 90 0 0 e\" 120 0 90 115 0 v\" 110 0 60 105 0 @\" 105 0 50 100 0 n\" 100 0 80 90 0 $p"
text+=" n\" 120 0 80 125 0 ai\" 125 0 200 105 0 n\" 105 0 110 90 0 $p}"
(cd "$data" && timeout 120 "$bin/talivo" say -o "$wav" --events "$work/events.txt" "$text") ||
  { echo "FAIL: talivo say failed"; exit 1; }
rate=$(soxi -r "$wav" 2>/dev/null)
[ "$rate" = 16000 ] || { echo "FAIL: $wav is not at 16000 Hz ($rate)"; exit 1; }
heard=$(timeout 120 pocketsphinx_continuous -infile "$wav" 2>"$work/pocketsphinx.log")
echo "heard: $heard"
found=0
for w in one two three seven nine; do grep -qw "$w" <<<"$heard" && found=$((found + 1)); done
echo "$found of 5 digits recognised"
[ "$found" -ge 3 ]
