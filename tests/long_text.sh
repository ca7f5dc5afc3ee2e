#!/usr/bin/env bash
# A long text through `talivo say -o FILE` from the standard input: it is
# spoken in pieces as it is read, the exit status is 0 and the audio as long
# as the text asks; with LIMIT_KIB, the client's and the server's peak
# memory stay flat (no more for BYTES of text than for a tenth of it, give
# or take 2 MiB) and at most LIMIT_KIB (0: not checked, as under the
# sanitizers, whose allocator keeps freed memory); with FIRST_MS, the first
# audio comes within FIRST_MS of the start on a stream. The text is made
# here from the fortune files (never kept).
# Usage: long_text.sh BIN_DIR DATA_DIR WORK_DIR BYTES [LIMIT_KIB [FIRST_MS [FORMAT]]]
set -uo pipefail
bin=$1 data=$2 work=$3 bytes=$4 limit=${5:-0} first_ms=${6:-0} format=${7:-flac}
slack=2048
mkdir -p "$work"
cd "$data" || exit 1
fail() { echo "FAIL: $*"; exit 1; }
fortunes=(/usr/share/games/fortunes/{fortunes,literature,wisdom,people,science})
[ -r "${fortunes[0]}" ] || { echo "SKIP: no fortune files (package fortunes)"; exit 77; }

# make_text BYTES FILE: the fortunes without their separators, over and over.
make_text() {
  : >"$2"
  while [ "$(stat -c %s "$2")" -lt "$1" ]; do grep -hv '^%$' "${fortunes[@]}" >>"$2"; done
  truncate -s "$1" "$2"
}

# speak TEXT OUT: runs talivo say and prints "STATUS CLIENT_KIB SERVER_KIB MS"
# (peaks from /proc, read until the process ends: VmHWM only grows).
speak() {
  local start c=0 s=0 server="" v
  start=$(date +%s%N)
  "$bin/talivo" say -o "$2" <"$1" &
  local pid=$!
  while kill -0 $pid 2>/dev/null; do
    [ -z "$server" ] && server=$(pgrep -P $pid mirsrv)
    v=$(awk '/^VmHWM/ { print $2 }' /proc/$pid/status 2>/dev/null) && [ -n "$v" ] && c=$v
    [ -n "$server" ] && v=$(awk '/^VmHWM/ { print $2 }' /proc/$server/status 2>/dev/null) && [ -n "$v" ] && s=$v
    sleep 0.1
  done
  wait $pid
  echo "$? $c $s $((($(date +%s%N) - start) / 1000000))"
}

make_text $((bytes / 10)) "$work/short.txt"
make_text "$bytes" "$work/long.txt"
read -r st1 c1 s1 ms1 < <(speak "$work/short.txt" "$work/short.$format")
echo "$((bytes / 10)) bytes: status $st1, client $c1 KiB, server $s1 KiB, $ms1 ms, $(soxi -D "$work/short.$format") s of audio"
read -r st2 c2 s2 ms2 < <(speak "$work/long.txt" "$work/long.$format")
audio=$(soxi -D "$work/long.$format")
echo "$bytes bytes: status $st2, client $c2 KiB, server $s2 KiB, $ms2 ms, $audio s of audio"
rm -f "$work/short.$format" "$work/long.$format"
[ "$st1" = 0 ] && [ "$st2" = 0 ] || fail "talivo say failed"
awk -v a="$audio" -v b="$bytes" 'BEGIN { exit !(a > b / 30) }' || fail "$audio s of audio for $bytes bytes"
if [ "$limit" -gt 0 ]; then
  [ "$c1" -gt 0 ] && [ "$s1" -gt 0 ] || fail "no memory figures"
  [ "$c2" -le $((c1 + slack)) ] || fail "the client grew from $c1 to $c2 KiB"
  [ "$s2" -le $((s1 + slack)) ] || fail "the server grew from $s1 to $s2 KiB"
  [ "$c2" -le "$limit" ] && [ "$s2" -le "$limit" ] || fail "peaks $c2 and $s2 KiB above $limit KiB"
fi

# The first audio of the long text on a stream, from the start of talivo.
if [ "$first_ms" -gt 0 ]; then
  python3 - "$bin/talivo" "$work/long.txt" "$first_ms" <<'PY' || fail "the first audio came late"
import subprocess, sys, time
with open(sys.argv[2], "rb") as text:
    t0 = time.monotonic()
    p = subprocess.Popen([sys.argv[1], "say", "--format", "raw", "-o", "-"], stdin=text, stdout=subprocess.PIPE)
    first = p.stdout.read(1)
    ms = (time.monotonic() - t0) * 1000
    p.stdout.close()  # the rest is not wanted: talivo stops at its next block
    p.wait()
print(f"first audio block after {ms:.1f} ms")
sys.exit(0 if first and ms <= float(sys.argv[3]) else 1)
PY
fi
echo "long text: status 0$([ "$limit" -gt 0 ] && echo ", memory flat")"
