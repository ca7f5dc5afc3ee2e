#!/usr/bin/env bash
# Every shipped voice speaks plain English through talivo say, the server and
# the whole chain: the sentences of listening/voices.txt, as one paragraph,
# with each voice section of the build's settings. Each WAV must have the
# voice's rate, 16-bit signed mono samples, a duration within 5% of the
# 16 kHz linear voice's, an RMS amplitude of at least half of its, and (the
# coded voices) samples of its own, not a copy of the linear voice's. Then
# pocketsphinx listens: the word error rate of the trame-coded voice must stay
# at or below TRAME_BOUND percent, the 8 kHz voice's at or below NARROW_BOUND;
# the 16 kHz linear voice's is printed beside them. Skipped (77) before the
# listening only when pocketsphinx cannot be installed on this machine.
# Usage: voices.sh BIN_DIR DATA_DIR WORK_DIR TRAME_BOUND NARROW_BOUND
set -uo pipefail
bin=$1 data=$2 work=$3 trame_bound=$4 narrow_bound=$5
here=$(cd "$(dirname "$0")" && pwd)
source "$here/listening.sh"
mkdir -p "$work"
text=$(tr '\n' ' ' <"$here/listening/voices.txt")

# section   rate   own samples (differ from Kal16's)
voices='
Kal16       16000  no
Kal8        8000   no
KalALaw     16000  yes
KalMuLaw    16000  yes
KalTrame    16000  yes
Ked16       16000  yes
Ked8        8000   yes'

measure() {  # WAV: prints the duration in seconds and the RMS amplitude
  echo "$(soxi -D "$1") $(sox "$1" -n stat 2>&1 | awk '/^RMS +amplitude/ { print $3 }')"
}

failed=0 ref_seconds=0 ref_rms=0  # Kal16, the first, sets them
fail() { echo "FAIL: $*"; failed=1; }
while read -r section rate own; do
  [ -n "$section" ] || continue
  wav=$work/$section.wav
  rm -f "$wav"
  (cd "$data" && timeout 120 "$bin/talivo" say --voice "$section" -o "$wav" "$text") ||
    { fail "$section: talivo say failed"; continue; }
  format="$(soxi -r "$wav") $(soxi -e "$wav") $(soxi -b "$wav") $(soxi -c "$wav")"
  read -r seconds rms <<<"$(measure "$wav")"
  echo "$section: $format, ${seconds} s, RMS $rms"
  [ "$format" = "$rate Signed Integer PCM 16 1" ] || fail "$section: format $format, not $rate Hz 16-bit signed mono"
  if [ "$section" = Kal16 ]; then
    ref_seconds=$seconds ref_rms=$rms
    continue
  fi
  awk -v d="$seconds" -v r="$ref_seconds" 'BEGIN { exit !(d >= 0.95 * r && d <= 1.05 * r) }' ||
    fail "$section: $seconds s, not within 5% of Kal16's $ref_seconds s"
  awk -v a="$rms" -v r="$ref_rms" 'BEGIN { exit !(a >= 0.5 * r) }' ||
    fail "$section: RMS amplitude $rms, below half of Kal16's $ref_rms"
  if [ "$own" = yes ] && cmp -s "$wav" "$work/Kal16.wav"; then
    fail "$section: the same samples as Kal16 (its own dictionary was not used)"
  fi
done <<<"$voices"
[ $failed -eq 0 ] || exit 1

need_pocketsphinx
# section   word error rate bound (%), "-" for none; the 8 kHz voice is heard
#           resampled to 16 kHz (the recogniser's rate), without dither so that
#           each run hears the same samples
heard="
Kal16       -
KalTrame    $trame_bound
Kal8        $narrow_bound
Ked16       -"
ref=$(words "$text")
total=$(wc -w <<<"$ref")
while read -r section bound; do
  [ -n "$section" ] || continue
  sox -D "$work/$section.wav" -r 16000 "$work/$section.16k.wav" || { fail "$section: sox failed"; continue; }
  hyp=$(words "$(timeout 120 pocketsphinx_continuous -infile "$work/$section.16k.wav" 2>"$work/$section.log" | tr '\n' ' ')")
  e=$(word_errors "$ref" "$hyp")
  wer=$(awk -v e="$e" -v t="$total" 'BEGIN { printf "%.1f", 100 * e / t }')
  echo "$section: word error rate $wer% ($e errors in $total words): $hyp"
  if [ "$bound" != - ] && awk -v r="$wer" -v b="$bound" 'BEGIN { exit !(r > b) }'; then
    fail "$section: word error rate $wer% above $bound%"
  fi
done <<<"$heard"
exit $failed
