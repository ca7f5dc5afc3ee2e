#!/usr/bin/env bash
# input_bounds.sh TALIVO DIR: pathological inputs cost time in proportion to
# their size. Each input is spoken at a base size and at 8 times it: status
# 0, audio written, and the time above that of "Hello." at 8 times the size
# at most 20 times that at the base size (linear within a factor of 2.5;
# below 100 ms the base counts as 100 ms, so that noise does not decide).
#   word      one word of letters
#   sentence  words without a full stop between them
#   number    digits without a break
#   parens    nested parentheses around one word
#   commands  in-text commands never closed (\rate{ over and over)
set -u
talivo=$1 dir=$2
rm -rf "$dir" && mkdir -p "$dir" || exit 1
fail=0

# make KIND N: the input of that kind and size on the standard output.
make() {
  local n=$2 i
  case $1 in
  word) head -c "$n" /dev/zero | tr '\0' a; echo . ;;
  sentence) for ((i = 0; i < n; i += 4)); do printf 'word and another thing '; done; echo . ;;
  number) for ((i = 0; i < n; i += 10)); do printf 1234567891; done; echo . ;;
  parens) head -c "$n" /dev/zero | tr '\0' '('; printf word; head -c "$n" /dev/zero | tr '\0' ')'; echo . ;;
  commands) for ((i = 0; i < n; ++i)); do printf 'Hello \\rate{'; done; echo ' there.' ;;
  esac
}

# run FILE: prints the milliseconds `talivo say` took on it; fails the
# test on a status other than 0 or no audio.
run() {
  local start ms status
  start=$(date +%s%N)
  "$talivo" say -o "$dir/out.raw" <"$1" 2>"$dir/err"
  status=$?
  ms=$(( ($(date +%s%N) - start) / 1000000 ))
  if [ "$status" != 0 ] || [ ! -s "$dir/out.raw" ]; then
    echo "FAIL $(basename "$1"): status $status, $(stat -c %s "$dir/out.raw" 2>/dev/null || echo no) bytes of audio: $(head -c 300 "$dir/err")" >&2
    fail=1
  fi
  echo "$ms"
}

echo Hello. >"$dir/hello.txt"
base=$(run "$dir/hello.txt")
for input in "word 2000" "sentence 400" "number 1000" "parens 500" "commands 100"; do
  set -- $input
  make "$1" "$2" >"$dir/$1-1.txt"
  make "$1" $(( $2 * 8 )) >"$dir/$1-8.txt"
  t1=$(run "$dir/$1-1.txt")
  t8=$(run "$dir/$1-8.txt")
  a=$(( t1 - base < 100 ? 100 : t1 - base ))
  b=$(( t8 - base ))
  echo "$1: $2 in $t1 ms, $(( $2 * 8 )) in $t8 ms (\"Hello.\": $base ms)"
  [ "$b" -le $(( a * 20 )) ] || { echo "FAIL $1: 8 times the input took $b ms above the start, $a at 1x"; fail=1; }
done
[ "$fail" = 0 ] && echo "every input's time grows linearly"
exit "$fail"
