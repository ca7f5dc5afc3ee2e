#!/usr/bin/env bash
# data_faults.sh TALIVO DATA_DIR WORK_DIR [CASE]...: the voice's data
# damaged, and memory refused, while `talivo say` runs. Each case ends with
# a message and a defined status, never a signal death nor a wait past 120 s:
# - signal: the kal voice's signal file (kal.ana) cut to 1 MB after its
#   engine image was made: the image is refused, naming the file, and the
#   engine, started from the data files, ends before the audio does:
#   status 1 with a message.
# - changed: kal.ana rewritten (its bytes reversed in places) after the
#   image was made: the image is refused, naming the file, and the text is
#   spoken from the data files, status 0.
# - image: the engine image damaged (zeros over 2 MiB of its middle, in
#   place) while a server speaks from it for another client: neither that
#   client nor one started after the damage dies of a signal; each ends
#   with status 0, or 1 and a message.
# - memory: a virtual-memory limit (ulimit -v) that lets the program load
#   but not its engine start: a message, status 1; and the server held to
#   the address space it has (prlimit) in the middle of a long text: status
#   0, or 1 with a message, never a signal. Skipped where the program cannot
#   run within such a limit (AddressSanitizer's reservations).
# The data directory is copied as symbolic links, with the files a case
# damages copied whole.
set -u
talivo=$1 data=$(cd "$2" && pwd) work=$3
shift 3
cases=("$@")
[ ${#cases[@]} = 0 ] && cases=(signal changed image memory)
rm -rf "$work" && mkdir -p "$work" || exit 1
fail=0
bad() { echo "FAIL $case: $*"; fail=1; }
text="Seven ships sailed into the harbour at dawn."

# fresh: a copy of the data directory in $work/data, its settings in
# $work/talivo.reg, with FILES copied rather than linked.
fresh() {
  rm -rf "$work/data" && mkdir -p "$work/data" || exit 1
  ln -s "$data"/* "$work/data/" && rm -f "$work/data/talivo.reg" || exit 1
  local f
  for f in "$@"; do rm -f "$work/data/$f" && cp -p "$data/$f" "$work/data/$f" || exit 1; done
  sed "s|$data|$work/data|g" "$data/talivo.reg" >"$work/talivo.reg" || exit 1
  export TALIVO_REGISTRY=$work/talivo.reg
}

# say NAME [ARGS]...: talivo say of the text into $work/NAME.wav, its
# messages in $work/NAME.err; prints its status.
say() {
  local name=$1
  shift
  timeout 120 "$talivo" say -o "$work/$name.wav" "$@" 2>"$work/$name.err"
  echo $?
}

# judge NAME STATUS EXPECTED: the status expected ("0", "1" or "0|1"), no
# signal, a message with any status but 0.
judge() {
  local name=$1 status=$2 want=$3
  [ "$status" = 124 ] && bad "$name: still running after 120 s"
  [ "$status" -ge 128 ] && [ "$status" != 124 ] && bad "$name: died of signal $((status - 128))"
  [[ $status =~ ^($want)$ ]] || { cat "$work/$name.err"; bad "$name: exit status $status, expected $want"; }
  [ "$status" = 0 ] || grep -q "^talivo: " "$work/$name.err" || { cat "$work/$name.err"; bad "$name: no message"; }
  echo "$name: status $status: $(grep -m1 . "$work/$name.err")"
}

for case in "${cases[@]}"; do
  case $case in
  signal | changed)
    fresh kal.ana
    whole=$(say whole "$text")
    judge whole "$whole" 0
    if [ "$case" = signal ]; then
      truncate -s 1000000 "$work/data/kal.ana"
    else
      # Every other 4 KiB block of the file reversed.
      python3 -c '
import sys
p = sys.argv[1]
b = bytearray(open(p, "rb").read())
for i in range(0, len(b), 8192):
    b[i:i + 4096] = b[i:i + 4096][::-1]
open(p, "wb").write(b)' "$work/data/kal.ana"
    fi
    grep -q "refused" "$work/whole.err" && bad "whole: the image was refused before the damage"
    s=$(say damaged "$text")
    if [ "$case" = signal ]; then judge damaged "$s" 1; else judge damaged "$s" 0; fi
    grep -q "canaux16.dat was refused.*kal.ana has changed" "$work/damaged.err" ||
      bad "damaged: no message refusing the image for kal.ana"
    ;;
  image)
    fresh canaux16.dat
    for i in $(seq 30); do echo "Sentence number $i goes on for a while before it ends."; done >"$work/long.txt"
    timeout 120 "$talivo" say -o "$work/first.flac" <"$work/long.txt" 2>"$work/first.err" &
    pid=$!
    for i in $(seq 200); do [ -s "$work/first.flac" ] && break; sleep 0.1; done
    size=$(stat -c %s "$work/data/canaux16.dat")
    dd if=/dev/zero of="$work/data/canaux16.dat" bs=1M seek=$((size / 2 / 1048576)) count=2 conv=notrunc status=none
    s=$(say second "$text")
    judge second "$s" "0|1"
    wait $pid
    s=$?
    judge first "$s" "0|1"
    ;;
  memory)
    # A limit 20 MB above the program's own size: it loads, its engine
    # cannot map its data. (Below its size the kernel cannot even load it.)
    limit=$(( $(stat -c %s "$talivo") / 1024 + 20000 ))
    if ! (ulimit -v $limit; "$talivo" --version >/dev/null 2>&1); then
      echo "memory: skipped: the program does not run within $limit KiB (a sanitizer's reservations)"
      continue
    fi
    fresh
    s=$( (ulimit -v $limit; timeout 120 "$talivo" say -o "$work/small.wav" "$text" 2>"$work/small.err"); echo $?)
    judge small "$s" 1
    # The server held to the address space it has, once it speaks.
    for i in $(seq 60); do echo "Sentence number $i goes on for a while before it ends."; done >"$work/long.txt"
    timeout 120 "$talivo" say -o "$work/middle.flac" <"$work/long.txt" 2>"$work/middle.err" &
    pid=$!
    server=""
    for i in $(seq 200); do
      client=$(pgrep -P $pid) && server=$(pgrep -P "$client" mirsrv) && [ -n "$server" ] &&
        [ "$(stat -c %s "$work/middle.flac" 2>/dev/null || echo 0)" -gt 20000 ] && break
      sleep 0.1
    done
    if [ -n "$server" ]; then
      vm=$(awk '/^VmSize/ { print $2 }' /proc/"$server"/status)
      prlimit --pid "$server" --as=$((vm * 1024)) || bad "prlimit failed"
    else
      bad "middle: no server"
    fi
    wait $pid
    judge middle $? "0|1"
    ;;
  *) echo "unknown case $case"; exit 2 ;;
  esac
done
[ "$fail" = 0 ] && echo "every data and memory fault as expected"
exit "$fail"
