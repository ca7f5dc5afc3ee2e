#!/usr/bin/env bash
# output_faults.sh TALIVO DIR: what talivo say does when its output fails.
# - The output file reaches the process's file-size limit (ulimit -f), in
#   each format: a message naming the file and the limit, status 1 (no death
#   by SIGXFSZ), no part of the file left.
# - A full device (/dev/full): a message naming the full disk, status 1.
# - The reader of the standard output stops reading (| head -c 1000): a quiet
#   end, status 1, long before the text would have been spoken.
set -u
talivo=$1
dir=$2
rm -rf "$dir" && mkdir -p "$dir" || exit 1
text="$dir/text.txt"
for i in $(seq 60); do echo "Sentence number $i goes on for a while before it ends."; done > "$text"
fail=0
for fmt in wav flac ogg raw; do
  out="$dir/out.$fmt"
  msg=$( (ulimit -f 100; exec "$talivo" say -o "$out" < "$text") 2>&1)
  status=$?
  if [ "$status" != 1 ]; then echo "$fmt: exit status $status, expected 1"; fail=1; fi
  if ! grep -q "out.$fmt: cannot write the audio: .*File too large" <<<"$msg"; then
    printf '%s\n' "$msg"; echo "$fmt: no message naming the file and the limit"; fail=1
  fi
  if [ -e "$out" ]; then echo "$fmt: a part of the file was left"; fail=1; fi
done

msg=$("$talivo" say -o /dev/full < "$text" 2>&1)
status=$?
if [ "$status" != 1 ] || ! grep -q "/dev/full: .*No space left on device" <<<"$msg"; then
  printf '%s\n' "$msg"; echo "/dev/full: exit status $status, expected 1 and the full disk named"; fail=1
fi

# Six times the text: spoken whole it takes seconds of engine time.
for i in $(seq 6); do cat "$text"; done > "$dir/long.txt"
start=$(date +%s%N)
"$talivo" say -o - < "$dir/long.txt" 2> "$dir/pipe.err" | head -c 1000 > /dev/null
status=${PIPESTATUS[0]}
ms=$(( ($(date +%s%N) - start) / 1000000 ))
start2=$(date +%s%N)
"$talivo" say -o - < "$dir/long.txt" > /dev/null 2>&1
whole_ms=$(( ($(date +%s%N) - start2) / 1000000 ))
if [ "$status" != 1 ] || [ -s "$dir/pipe.err" ]; then
  cat "$dir/pipe.err"; echo "closed pipe: exit status $status, expected 1 with nothing said"; fail=1
fi
if [ "$ms" -ge "$whole_ms" ]; then
  echo "closed pipe: took $ms ms, as long as the whole text ($whole_ms ms)"; fail=1
fi
echo "closed pipe: status $status after $ms ms (whole text: $whole_ms ms)"
[ "$fail" = 0 ] && echo "file-size limit in each format, full disk and closed pipe as expected"
exit "$fail"
