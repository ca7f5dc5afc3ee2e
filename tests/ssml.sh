#!/usr/bin/env bash
# SSML through talivo say and talivo analyse, heard and measured:
#  - marks: a mark before every word gives "mark" events in order, each
#    at the first phoneme of its word or within the phone before it (the
#    pauses before the first word);
#  - <break time="500ms"/> adds 0.5 s of audio (within 20 ms);
#  - <prosody rate="50%"> doubles the duration (within 10%);
#  - <prosody pitch="+50%"> raises the median pitch by half (within 10%,
#    Praat's tracker);
#  - a text that begins with <speak is read as SSML without --ssml, through
#    talivo analyse too;
#  - malformed SSML: exit status 1 and the line and column.
# Usage: ssml.sh BIN_DIR WORK_DIR   (TALIVO_REGISTRY set by CTest)
set -uo pipefail
bin=$1 work=$2
mkdir -p "$work"
fail=0
bad() { echo "FAIL: $*"; fail=1; }
say() { timeout 120 "$bin/talivo" say "$@"; }
seconds() { soxi -D "$1"; }
near() { awk -v a="$1" -v b="$2" -v d="$3" 'BEGIN { exit !((a - b) <= d && (b - a) <= d) }'; }

# Marks. The words' phones as the kal voice speaks them (after the two
# pauses that open the text).
cat >"$work/marks.xml" <<'XML'
<speak version="1.1" xml:lang="en-US"><mark name="m1"/>The <mark name="m2"/>quick <mark name="m3"/>brown <mark name="m4"/>fox.</speak>
XML
say -o "$work/marks.wav" --events "$work/marks.ev" - <"$work/marks.xml" || bad "talivo say on marks.xml failed"
marks=$(awk '$1 == "mark" { printf "%s ", $3 }' "$work/marks.ev")
[ "$marks" = "m1 m2 m3 m4 " ] || bad "the marks are \"$marks\", not m1 m2 m3 m4 in order"
awk -v words="2 4 4 4" '
  BEGIN { n = 0; m = 0 }
  $1 == "phoneme" { start[n] = $2; dur[n] = $3; label[n] = $4; n++ }
  $1 == "mark" { mark[m++] = $2 }
  END {
    split(words, w, " ")
    k = 2  # the phonemes of the opening pauses
    for (i = 0; i < m; i++) {
      # From the start of the phone before the word (of the pauses before
      # it, when they are pauses) to the word start.
      j = k - 1
      while (j > 0 && label[j] == "pa" && label[j - 1] == "pa") j--
      if (mark[i] < start[j] || mark[i] > start[k]) {
        printf "FAIL: mark %d at %d, its word at %d: more than one phone before it (from %d)\n", i + 1, mark[i], start[k], start[j]
        bad = 1
      }
      k += w[i + 1]
    }
    exit bad
  }' "$work/marks.ev" || fail=1

# A break.
plain='<speak>The train leaves at noon. Be on time.</speak>'
say -o "$work/plain.wav" "$plain" || bad "talivo say on the plain document failed"
say -o "$work/break.wav" '<speak>The train leaves at noon. <break time="500ms"/> Be on time.</speak>' ||
  bad "talivo say with a break failed"
added=$(awk -v a="$(seconds "$work/break.wav")" -v b="$(seconds "$work/plain.wav")" 'BEGIN { print a - b }')
near "$added" 0.5 0.02 || bad "<break time=\"500ms\"/> added $added s"

# Rate and pitch.
say -o "$work/slow.wav" '<speak><prosody rate="50%">The train leaves at noon. Be on time.</prosody></speak>' ||
  bad "talivo say with a rate failed"
ratio=$(awk -v a="$(seconds "$work/slow.wav")" -v b="$(seconds "$work/plain.wav")" 'BEGIN { print a / b }')
near "$ratio" 2 0.2 || bad "rate=\"50%\" made the text $ratio times as long"
say -o "$work/high.wav" '<speak><prosody pitch="+50%">The train leaves at noon. Be on time.</prosody></speak>' ||
  bad "talivo say with a pitch failed"
cat >"$work/median.praat" <<'PRAAT'
form Median
  sentence file
endform
s = Read from file: file$
p = To Pitch: 0, 60, 400
median = Get quantile: 0, 0, 0.5, "Hertz"
appendInfoLine: fixed$(median, 2)
PRAAT
if command -v praat >/dev/null; then
  low=$(praat --run "$work/median.praat" "$work/plain.wav")
  high=$(praat --run "$work/median.praat" "$work/high.wav")
  ratio=$(awk -v a="$high" -v b="$low" 'BEGIN { print a / b }')
  near "$ratio" 1.5 0.15 || bad "pitch=\"+50%\" took the median pitch from $low to $high Hz ($ratio)"
else
  echo "praat is not installed: the pitch is not measured"
fi

# Read as SSML by its look, through analyse too.
out=$("$bin/talivo" analyse --upto predoc '<speak>One<break time="250ms"/>two</speak>' 2>&1)
grep -q "SYC_SIL *250 ms" <<<"$out" || bad "talivo analyse did not read <speak> as SSML: $out"
out=$("$bin/talivo" analyse --ssml --upto predoc '<sub alias="Doctor">Dr.</sub> Who' 2>&1)
[ $? = 1 ] && grep -q "SSML: line 1, column" <<<"$out" || bad "a document whose root is not speak: $out"

# Malformed.
out=$(say -o "$work/bad.wav" '<speak><p>unclosed</speak>' 2>&1)
[ $? = 1 ] || bad "malformed SSML: exit status not 1"
grep -q "SSML: line 1, column [0-9]*: mismatched tag" <<<"$out" || bad "malformed SSML said: $out"
[ ! -e "$work/bad.wav" ] || bad "malformed SSML left a file"

[ $fail = 0 ] && echo "PASS"
exit $fail
