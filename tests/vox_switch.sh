#!/usr/bin/env bash
# Two speakers in one text: the voice section KalKed (kal and ked in one
# voice file) speaks four sentences, switching kal -> ked -> kal -> ked with
# \vox at the three sentence boundaries. Every sentence has a word with the
# nurse vowel, which kal says with its phone "er" and ked with its own "eR"
# (then r), so the events tell the speaker of each sentence. The audio has
# no click at a join: the largest step between two samples around each join
# (from the last phone of one sentence to the first of the next, 10 ms on
# either side) is no larger than the largest step inside either speaker's own
# speech (the same text said by Kal16 and by Ked16 alone). talivo analyse
# shows the SYC_VOX items at the sentence ends, before the words of the
# speaker they name.
# A sentence that changes speaker at two word boundaries (kal -> ked -> kal)
# stays one sentence: its prosody (phones, durations, pitch, pauses) is that
# of the same words without the commands, the three stretches are said by
# their speakers, and each join has less than 10 ms of silence and no larger
# step between samples than inside either speaker's speech.
# Usage: vox_switch.sh BIN_DIR DATA_DIR WORK_DIR
set -uo pipefail
bin=$1 data=$2 work=$3
mkdir -p "$work"
fail() { echo "FAIL: $*"; failed=1; }
failed=0
s1='Her bird sat on the mat.' s2='The dog heard the birds.' s3='A girl sang her song.' s4='His first word was heard.'
text="$s1 \\vox{ked}$s2 \\vox{kal}$s3 \\vox{ked}$s4"
plain="$s1 $s2 $s3 $s4"
say() {  # SECTION WAV EVENTS TEXT
  (cd "$data" && timeout 120 "$bin/talivo" say --voice "$1" -o "$2" --events "$3" "$4") || {
    echo "FAIL: talivo say --voice $1 failed"
    exit 1
  }
}
inside='Her bird sat \vox{ked}with the girl \vox{kal}on the first mat.'
inside_plain='Her bird sat with the girl on the first mat.'
say KalKed "$work/switch.wav" "$work/switch.ev" "$text"
say Kal16 "$work/kal.wav" "$work/kal.ev" "$plain"
say Ked16 "$work/ked.wav" "$work/ked.ev" "$plain"
say KalKed "$work/inside.wav" "$work/inside.ev" "$inside"

# The speaker of each sentence (sentences end with the "#" phoneme).
speakers=$(awk -F'\t' '$1 == "phoneme" {
    if ($4 == "er") kal = 1; if ($4 == "eR") ked = 1
    if ($4 == "#") { printf "%s ", kal && !ked ? "kal" : ked && !kal ? "ked" : "mixed"; kal = ked = 0 } }' \
  "$work/switch.ev")
echo "speakers by sentence: $speakers"
[ "$speakers" = "kal ked kal ked " ] || fail "the sentences are said by $speakers, not kal ked kal ked"
for f in kal ked; do
  n=$(awk -F'\t' -v p="$([ $f = kal ] && echo er || echo eR)" '$4 == p { n++ } END { print n + 0 }' "$work/$f.ev")
  [ "$n" -ge 4 ] || fail "$f alone says its nurse vowel $n times, not in each of the four sentences"
done

# Sample steps: around each join of the switched text, and in each speaker's
# own rendering.
joins() {  # WAV EVENTS JOINS BREAKS MAX_GAP_MS: the joins of a switched text
python3 - "$1" "$2" "$work/kal.wav" "$work/ked.wav" "$3" "$4" "$5" <<'EOF' || failed=1
import sys, wave, array
def samples(path):
    with wave.open(path) as w:
        a = array.array('h', w.readframes(w.getnframes()))
        return a, w.getframerate()
def largest_step(x, lo=1, hi=None):
    hi = len(x) if hi is None else min(hi, len(x))
    return max((abs(x[i] - x[i - 1]) for i in range(max(lo, 1), hi)), default=0)
switch, rate = samples(sys.argv[1])
phones = [l.rstrip('\n').split('\t') for l in open(sys.argv[2]) if l.startswith('phoneme')]
# Each join: from the end of the last sounding phone before a break (one of
# the silence phones given) to the start of the first sounding phone after.
breaks = sys.argv[6].split(',')
joins, last_end, waiting = [], None, False
for _, pos, dur, ph, *_ in phones:
    pos, dur = int(pos), int(dur)
    if ph in breaks:
        waiting = True
    elif ph not in ('#', 'pa'):
        if waiting and last_end is not None:
            joins.append((last_end, pos))
        waiting = False
        last_end = pos + dur
own = {name: largest_step(samples(path)[0]) for name, path in (('kal', sys.argv[3]), ('ked', sys.argv[4]))}
bound = min(own.values())
print('largest step inside kal %d, inside ked %d' % (own['kal'], own['ked']))
pad = rate // 100
bad = False
want, max_gap = int(sys.argv[5]), int(sys.argv[7])
if len(joins) != want:
    print('FAIL: %d joins, not %d' % (len(joins), want)); bad = True
for a, b in joins:
    step = largest_step(switch, a - pad, b + pad)
    print('join %d..%d: largest step %d' % (a, b, step))
    if step > bound:
        print('FAIL: step %d at the join %d..%d above %d' % (step, a, b, bound)); bad = True
    if max_gap >= 0 and (b - a) * 1000 >= max_gap * rate:
        print('FAIL: %d ms of silence at the join %d..%d' % ((b - a) * 1000 // rate, a, b)); bad = True
sys.exit(1 if bad else 0)
EOF
}
joins "$work/switch.wav" "$work/switch.ev" 3 '#' -1
# Inside a sentence the stretches of the two speakers meet where the unit
# matcher closed them (a silence phone in the events).
joins "$work/inside.wav" "$work/inside.ev" 2 'pa' 10
inside_speakers=$(awk -F'\t' '$1 == "phoneme" {
    if ($4 == "er") kal = 1; if ($4 == "eR") ked = 1
    if (($4 == "pa" || $4 == "#") && (kal || ked)) { printf "%s ", kal && !ked ? "kal" : ked && !kal ? "ked" : "mixed"; kal = ked = 0 } }' \
  "$work/inside.ev")
echo "speakers inside the sentence: $inside_speakers"
[ "$inside_speakers" = "kal ked kal " ] || fail "the sentence's stretches are said by $inside_speakers, not kal ked kal"

# talivo analyse: the voice items and the words after each.
analysed=$(cd "$data" && TALIVO_REGISTRY="$data/talivo.reg" timeout 120 "$bin/talivo" analyse --voice KalKed --upto etkz "$text") ||
  fail "talivo analyse failed"
order=$(awk '/^SYC_VOX/ { printf "%s%s", sep, $2; sep = " "; want = 1; next }
             want && /word=/ { sub(/.*word=/, ""); sub(/:.*/, ""); printf ":%s", $0; want = 0 }
             /^SYC_SGM +PHR/ { printf "." }' <<<"$analysed")
echo "voices in the analysis: $order"
[ "$order" = "kal:Her. ked:The. kal:A. ked:His." ] ||
  fail "talivo analyse shows the voices as '$order', not 'kal:Her. ked:The. kal:A. ked:His.'"

# The prosody of the sentence with its changes of speaker is that of the
# same words said by one: no sentence end, pause or fall at a change.
prosody() {  # TEXT: the items out of the prosody, less the voice changes
  (cd "$data" && TALIVO_REGISTRY="$data/talivo.reg" timeout 120 "$bin/talivo" analyse --voice KalKed --upto epro "$1") |
    grep -v '^SYC_VOX\|^SYC_DIACR'
}
prosody "$inside" >"$work/inside.epro" || fail "talivo analyse of the sentence with changes failed"
prosody "$inside_plain" >"$work/inside_plain.epro" || fail "talivo analyse of the sentence failed"
grep -q '^SYC_PHO' "$work/inside.epro" || fail "no phones out of the prosody"
diff "$work/inside_plain.epro" "$work/inside.epro" ||
  fail "the changes of speaker inside a sentence change its prosody"
exit $failed
