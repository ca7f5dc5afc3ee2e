#!/usr/bin/env bash
# talivo say --events: the events' sample positions against the audio. Two
# words with a bookmark and a pause between them and a notification at the
# end: the phoneme events tile the audio from its first sample to its last,
# the vowels are loud and the pauses quiet where the events put them, the
# bookmark lies in the pause between the words and the notification at the
# end.
# Usage: events.sh BIN_DIR DATA_DIR WORK_DIR
set -uo pipefail
bin=$1 data=$2 work=$3
mkdir -p "$work"
wav=$work/events.wav ev=$work/events.txt
rm -f "$wav" "$ev"
text='\proso{s" 0 0 100 0 0 aa" 120 0 200 100 0 # 0 0 100 0 0} \raw{124,5,57503a3137} \pause{300}'
text+=' \proso{m" 110 0 80 110 0 ii" 120 0 180 100 0} \notif{8}'
(cd "$data" && timeout 60 "$bin/talivo" say -o "$wav" --events "$ev" "$text") || { echo "FAIL: talivo say failed"; exit 1; }
total=$(soxi -s "$wav") || { echo "FAIL: no WAV"; exit 1; }
cat "$ev"
fail() { echo "FAIL: $*"; exit 1; }

# Phonemes: contiguous, from 0 to the last sample.
awk -v total="$total" -F'\t' '
  $1 == "phoneme" { if ($2 != next_pos) { print "phoneme " $4 " at " $2 ", expected " next_pos; bad = 1 } next_pos = $2 + $3 }
  END { if (next_pos != total) { print "phonemes end at " next_pos " of " total; bad = 1 } exit bad }' "$ev" ||
  fail "the phoneme events do not tile the audio"

# Loudness of each phoneme's span (RMS amplitude from sox).
rms() { sox "$wav" -n trim "${1}s" "${2}s" stat 2>&1 | awk '/RMS +amplitude/ { print $3 }'; }
while IFS=$'\t' read -r kind pos dur pho _; do
  [ "$kind" = phoneme ] || continue
  r=$(rms "$pos" "$dur")
  case $pho in
    ar | ee) awk -v r="$r" 'BEGIN { exit !(r > 0.03) }' || fail "vowel $pho at $pos is quiet ($r)" ;;
    pa) awk -v r="$r" 'BEGIN { exit !(r < 0.005) }' || fail "pause at $pos is loud ($r)" ;;
  esac
done <"$ev"

# The bookmark in the pause: after the first word's vowel, before the second word.
read -r ar_end m_pos < <(awk -F'\t' '$4 == "ar" { e = $2 + $3 } $4 == "m" { m = $2 } END { print e, m }' "$ev")
bm=$(awk -F'\t' '$1 == "bookmark" && $3 == 17 { print $2 }' "$ev")
[ -n "$bm" ] && [ "$bm" -ge "$ar_end" ] && [ "$bm" -le "$m_pos" ] || fail "bookmark 17 at '$bm', not in the pause $ar_end..$m_pos"
grep -qxP "notification\t$total\t8" "$ev" || fail "notification 8 not at the end ($total)"
echo "events: positions agree with the audio ($total samples)"
