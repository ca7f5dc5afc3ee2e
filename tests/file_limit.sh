#!/usr/bin/env bash
# file_limit.sh TALIVO DIR: the output file reaches the process's file-size
# limit (ulimit -f) in each format: talivo says so and exits with 1 (no
# death by SIGXFSZ) and leaves no part of the file.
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
[ "$fail" = 0 ] && echo "each format: status 1, the limit named, no file left"
exit "$fail"
