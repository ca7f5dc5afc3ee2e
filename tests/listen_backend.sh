#!/usr/bin/env bash
# Listening test of the synthesis chain: five digits written as \proso
# phones go through predoc, appr, rgl and tds run by wsyc; the SYC_SIG blocks
# of the byte-stream output become a WAV file that pocketsphinx listens to.
# Passes when at least 3 of the 5 digits are recognised.
# Usage: speak.sh WSYC SIG2WAV DATA_DIR VOICE_FILE WORK_DIR
set -uo pipefail
wsyc=$1 sig2wav=$2 data=$3 voices=$4 work=$5
mkdir -p "$work"

if ! command -v pocketsphinx_continuous >/dev/null; then
  if apt-cache policy pocketsphinx 2>/dev/null | grep -q 'Candidate: [0-9]'; then
    echo "FAIL: pocketsphinx is installable but not installed (scripts/deps.sh installs it)"
    exit 1
  fi
  echo "SKIP: pocketsphinx is not installable on this machine"
  exit 77
fi

cat >"$work/canaux.dsc" <<DSC
// The back end from \\proso text to samples, written as a byte stream.
IN_SET  standard
        mdl     null
        i/o     plain

SYN_SET standard
        mdl     predoc appr rgl tds

OUT_SET standard
        mdl     null
        i/o     syc $work/digits.syc
DSC

# one two three seven nine: phone label, start pitch, 0, then segments of
# duration (ms), end pitch, 0; a pause between the words.
pause='# 0 0 250 0 0'
cat >"$work/digits.txt" <<TXT
\\proso{$pause
w" 120 0 70 125 0 uh" 125 0 120 115 0 n" 115 0 120 90 0 $pause
t" 0 0 80 0 0 uu" 125 0 220 95 0 $pause
th" 0 0 90 0 0 r" 120 0 60 125 0 ii" 125 0 200 95 0 $pause
s" 0 0 90 0 0 e" 120 0 90 115 0 v" 110 0 60 105 0 @" 105 0 50 100 0 n" 100 0 80 90 0 $pause
n" 120 0 80 125 0 ai" 125 0 200 105 0 n" 105 0 110 90 0 $pause}
SYC_FLUSH
TXT

rm -f "$work/digits.syc"
(cd "$data" && "$wsyc" /c "$work/canaux.dsc" /v "$voices" /r rsrc.dsc /i "$work/digits.txt" \
  /e "$work/trace.txt") || { echo "FAIL: wsyc failed"; cat "$work/trace.txt"; exit 1; }
"$sig2wav" "$work/digits.syc" "$work/digits.wav" || exit 1
heard=$(pocketsphinx_continuous -infile "$work/digits.wav" 2>"$work/pocketsphinx.log")
echo "heard: $heard"
found=0
for w in one two three seven nine; do
  if grep -qw "$w" <<<"$heard"; then found=$((found + 1)); else echo "missing: $w"; fi
done
echo "$found of 5 digits recognised"
[ "$found" -ge 3 ]
