#!/usr/bin/env bash
# The settings talivo say sends take effect on every run, before the text:
# - --gain 50 halves the RMS level (sox) on each of RUNS runs;
# - --gain 1000 is taken as 200, with a message, and nothing clips; a
#   \gain{-50} in the text is taken as 0, never wrapped to a loud level;
# - --voice: each voice gives, on each of its runs, the same samples as on
#   its first, at its own rate, and no two voices give the same.
# Usage: settings_taken.sh TALIVO DATA_DIR WORK_DIR [RUNS]
set -uo pipefail
talivo=$1 data=$2 work=$3 runs=${4:-20}
export TALIVO_REGISTRY=$data/talivo.reg
mkdir -p "$work"
text='The quick brown fox jumps over the lazy dog.'
fail=0
bad() { echo "FAIL: $*"; fail=1; }
say() { timeout 120 "$talivo" say "$@" 2>"$work/stderr.txt" || bad "talivo say $*: $(cat "$work/stderr.txt")"; }
rms() { sox "$1" -n stat 2>&1 | awk '/^RMS +amplitude/ { print $3 }'; }
peak() { sox "$1" -n stat 2>&1 | awk '/^Maximum amplitude/ { print $3 }'; }

say -o "$work/base.wav" "$text"
base=$(rms "$work/base.wav")
applied=0
for i in $(seq "$runs"); do
  say --gain 50 -o "$work/gain50.wav" "$text"
  r=$(rms "$work/gain50.wav")
  if awk -v r="$r" -v b="$base" 'BEGIN { q = r / b; exit !(q > 0.49 && q < 0.51) }'; then
    applied=$((applied + 1))
  else
    echo "run $i: RMS $r against $base without gain"
  fi
done
echo "--gain 50 applied on $applied of $runs runs (RMS $base without gain)"
[ "$applied" = "$runs" ] || bad "--gain 50 applied on $applied of $runs runs"

say --gain 1000 -o "$work/gain1000.wav" "$text"
grep -qF "the gain 1000 is out of range (0 to 200): 200 taken" "$work/stderr.txt" ||
  bad "--gain 1000 without the message of its clamping: $(cat "$work/stderr.txt")"
loud=$(rms "$work/gain1000.wav") loud_peak=$(peak "$work/gain1000.wav")
echo "--gain 1000: RMS $loud, peak $loud_peak"
awk -v r="$loud" -v b="$base" -v p="$loud_peak" 'BEGIN { exit !(r > 1.5 * b && r <= 2.01 * b && p < 1) }' ||
  bad "--gain 1000 gives RMS $loud, peak $loud_peak (without gain RMS $base)"
say -o "$work/gain_minus.wav" "\\gain{-50} $text"
quiet=$(rms "$work/gain_minus.wav")
echo "\\gain{-50}: RMS $quiet"
awk -v r="$quiet" -v b="$base" 'BEGIN { exit !(r < 0.1 * b) }' || bad "\\gain{-50} gives RMS $quiet (without gain $base)"

# Voices: the same samples on every run, each voice its own.
voices=(Kal16 Kal8 KalALaw KalTrame)
rates=(16000 8000 16000 16000)
per_voice=$(((runs + ${#voices[@]} - 1) / ${#voices[@]}))
declare -A first=()
taken=0 total=0
for i in $(seq "$per_voice"); do
  for k in "${!voices[@]}"; do
    v=${voices[$k]}
    say --voice "$v" -o "$work/voice.wav" "$text"
    sum=$(sox "$work/voice.wav" -t raw - | md5sum | cut -d' ' -f1)
    rate=$(soxi -r "$work/voice.wav")
    total=$((total + 1))
    [ -z "${first[$v]-}" ] && first[$v]=$sum
    if [ "$sum" = "${first[$v]}" ] && [ "$rate" = "${rates[$k]}" ]; then taken=$((taken + 1)); else echo "run $i of $v: other samples or rate $rate"; fi
  done
done
echo "--voice taken on $taken of $total runs (${voices[*]})"
[ "$taken" = "$total" ] || bad "--voice taken on $taken of $total runs"
[ "$(printf '%s\n' "${first[@]}" | sort -u | wc -l)" = "${#voices[@]}" ] || bad "two voices gave the same samples"
exit $fail
