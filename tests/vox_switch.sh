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
say KalKed "$work/switch.wav" "$work/switch.ev" "$text"
say Kal16 "$work/kal.wav" "$work/kal.ev" "$plain"
say Ked16 "$work/ked.wav" "$work/ked.ev" "$plain"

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
python3 - "$work/switch.wav" "$work/switch.ev" "$work/kal.wav" "$work/ked.wav" <<'EOF' || failed=1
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
# Each join: from the end of the last sounding phone before a "#" to the
# start of the first sounding phone after it.
joins, last_end, waiting = [], None, False
for _, pos, dur, ph, *_ in phones:
    pos, dur = int(pos), int(dur)
    if ph == '#':
        waiting = True
    elif ph != 'pa':
        if waiting and last_end is not None:
            joins.append((last_end, pos))
        waiting = False
        last_end = pos + dur
own = {name: largest_step(samples(path)[0]) for name, path in (('kal', sys.argv[3]), ('ked', sys.argv[4]))}
bound = min(own.values())
print('largest step inside kal %d, inside ked %d' % (own['kal'], own['ked']))
pad = rate // 100
bad = False
if len(joins) != 3:
    print('FAIL: %d joins between sentences, not 3' % len(joins)); bad = True
for a, b in joins:
    step = largest_step(switch, a - pad, b + pad)
    print('join %d..%d: largest step %d' % (a, b, step))
    if step > bound:
        print('FAIL: step %d at the join %d..%d above %d' % (step, a, b, bound)); bad = True
sys.exit(1 if bad else 0)
EOF

# talivo analyse: the voice items and the words after each.
analysed=$(cd "$data" && TALIVO_REGISTRY="$data/talivo.reg" timeout 120 "$bin/talivo" analyse --voice KalKed --upto etkz "$text") ||
  fail "talivo analyse failed"
order=$(awk '/^SYC_VOX/ { printf "%s%s", sep, $2; sep = " "; want = 1; next }
             want && /word=/ { sub(/.*word=/, ""); sub(/:.*/, ""); printf ":%s", $0; want = 0 }
             /^SYC_SGM +PHR/ { printf "." }' <<<"$analysed")
echo "voices in the analysis: $order"
[ "$order" = "kal:Her. ked:The. kal:A. ked:His." ] ||
  fail "talivo analyse shows the voices as '$order', not 'kal:Her. ked:The. kal:A. ked:His.'"
exit $failed
