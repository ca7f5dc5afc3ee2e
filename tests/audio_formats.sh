#!/usr/bin/env bash
# talivo say writes each audio format: a file by its suffix or --format, read
# back by soxi at the voice's rate (or --rate-hz) with the WAV's duration
# (within 1%); the same formats streamed on "-o -" into sox; and a stream's
# first bytes come while the engine is still speaking a long text.
# Usage: audio_formats.sh BIN_DIR DATA_DIR WORK_DIR
set -uo pipefail
bin=$1 data=$2 work=$3
mkdir -p "$work"
cd "$data" || exit 1
fail() { echo "FAIL: $*"; exit 1; }
text='The train to Boston leaves at noon. Will you be on it? I hope so.'

"$bin/talivo" say -o "$work/a.wav" "$text" || fail "talivo say -o a.wav failed"
wav=$(soxi -D "$work/a.wav") || fail "soxi cannot read a.wav"
awk -v d="$wav" 'BEGIN { exit !(d > 2) }' || fail "a.wav holds $wav s"
# within A B: A is B within 1%.
within() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b * 0.99 && a < b * 1.01) }'; }

for c in "a.flac" "a.ogg" "a.oga" "b.pcm --format raw" "c.snd --format flac" "d.wav --rate-hz 44100" \
         "e.flac --rate-hz 8000" "f.ogg --rate-hz 22050"; do
  set -- $c
  file=$1 rate=16000
  shift
  [ "${1:-}" = --rate-hz ] && rate=$2
  "$bin/talivo" say -o "$work/$file" "$@" "$text" || fail "talivo say -o $file $* failed"
  if [[ $file == *.pcm ]]; then
    d=$(sox -t raw -r 16000 -e signed -b 16 -c 1 "$work/$file" -n stat 2>&1 | awk '/^Length/ { print $3 }')
  else
    r=$(soxi -r "$work/$file") || fail "soxi cannot read $file"
    [ "$r" = "$rate" ] || fail "$file: rate $r, not $rate"
    d=$(soxi -D "$work/$file")
    [[ $file == *.snd ]] && d=$(sox -t flac "$work/$file" -n stat 2>&1 | awk '/^Length/ { print $3 }')
  fi
  within "$d" "$wav" || fail "$file $*: $d s against the WAV's $wav s"
done

# Events at the rate written: the phonemes tile the resampled audio.
"$bin/talivo" say --rate-hz 8000 --events "$work/ev.txt" -o "$work/ev.wav" "$text" || fail "--events at 8000 Hz"
# (each from where the one before ended, across the pieces of the text).
end=$(awk '$1 == "phoneme" { if (NR > 1 && ($2 < e - 1 || $2 > e + 1)) { print "gap at " $2; exit } e = $2 + $3 }
           END { print e }' "$work/ev.txt")
[[ $end =~ ^[0-9]+$ ]] || fail "phonemes: $end"
n=$(soxi -s "$work/ev.wav")
[ $((end - n)) -le 2 ] && [ $((n - end)) -le 2 ] || fail "phonemes end at $end, the 8 kHz audio at $n"

# An unknown suffix without --format is refused with a reason, and leaves no file.
out=$("$bin/talivo" say -o "$work/x.mp3" "$text" 2>&1) && fail "x.mp3 was accepted"
grep -q "cannot tell the audio format" <<<"$out" || fail "x.mp3: $out"
[ ! -e "$work/x.mp3" ] || fail "x.mp3 was made"
# A device takes WAV whatever its name (talivo say -o /dev/null).
"$bin/talivo" say -o /dev/null "$text" || fail "-o /dev/null failed"

# Streams on a pipe, decoded by sox as they come.
for f in wav flac ogg raw; do
  t=$f
  [ $f = raw ] && t="raw -r 16000 -e signed -b 16 -c 1"
  d=$("$bin/talivo" say --format $f -o - "$text" | sox -t $t - -n stat 2>&1 | awk '/^Length/ { print $3 }')
  [ -n "$d" ] && within "$d" "$wav" || fail "-o - as $f: ${d:-nothing} s against $wav s"
done

# The first bytes of a long text's stream come long before its end.
long=""
for i in $(seq 150); do long+="Sentence number $i of a long text goes on for a while, and then it ends. "; done
python3 - "$bin/talivo" "$long" <<'PY' || fail "the stream did not come as the audio did"
import subprocess, sys, time
t0 = time.monotonic()
p = subprocess.Popen([sys.argv[1], "say", "--format", "raw", "-o", "-", sys.argv[2]], stdout=subprocess.PIPE)
first = p.stdout.read(1)
t_first = time.monotonic() - t0
n = 1 + len(p.stdout.read())
t_end = time.monotonic() - t0
st = p.wait()
print(f"first audio byte after {t_first * 1000:.0f} ms, {n} bytes, end after {t_end * 1000:.0f} ms")
sys.exit(0 if st == 0 and first and n > 16000 * 2 * 60 and t_first * 4 < t_end else 1)
PY
echo "audio formats: each format read back with the WAV's duration ($wav s); streams decode"
