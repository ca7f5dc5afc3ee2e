#!/usr/bin/env bash
# The server's peak memory with both speakers speaking: the voice section
# KalKed (kal and ked in one voice file) says TEXT (every line a sentence)
# with the speaker changing at every sentence, kal -> ked -> kal ..., to
# /dev/null. The server's peak resident size (its VmHWM when it ends, as
# /usr/bin/time reports it: a copy of talivo in WORK_DIR starts the mirsrv
# beside it, a script that runs the real one under time; the server starts
# from the engine image, as it does once installed) is printed and,
# with LIMIT_KIB (0: not checked, as under the sanitizers), must be at most
# LIMIT_KIB.
# Usage: voice_memory.sh BIN_DIR DATA_DIR WORK_DIR TEXT [LIMIT_KIB]
set -uo pipefail
bin=$1 data=$2 work=$3 text=$4 limit=${5:-0}
fail() { echo "FAIL: $*"; exit 1; }
command -v /usr/bin/time >/dev/null || { echo "SKIP: no /usr/bin/time (package time)"; exit 77; }
rm -rf "$work" && mkdir -p "$work/bin" || exit 1
cp "$bin/talivo" "$work/bin/talivo" || exit 1
cat >"$work/bin/mirsrv" <<SH
#!/bin/sh
exec /usr/bin/time -f "%M" -o "$work/server_peak.txt" "$bin/mirsrv" "\$@"
SH
chmod +x "$work/bin/mirsrv"
awk '{ printf "%s%s\n", NR == 1 ? "" : NR % 2 ? "\\vox{kal}" : "\\vox{ked}", $0 }' "$text" >"$work/switching.txt"
[ "$(grep -c 'vox{ked}' "$work/switching.txt")" -gt 0 ] || fail "no sentence for ked in $text"
(cd "$data" && TALIVO_REGISTRY="$data/talivo.reg" timeout 600 "$work/bin/talivo" say --voice KalKed -o "$work/switching.wav" --events "$work/switching.ev" \
  - <"$work/switching.txt" 2>"$work/say.err") || fail "talivo say failed: $(cat "$work/say.err")"
# Started from the data files, the server holds them otherwise: the figure
# is that of the engine image.
! grep -q 'refused' "$work/say.err" || fail "$(cat "$work/say.err")"
peak=$(cat "$work/server_peak.txt" 2>/dev/null)
[ -n "$peak" ] && [ "$peak" -gt 0 ] || fail "no peak memory for the server"
# Both speakers spoke: kal's nurse vowel and ked's.
said=$(awk -F'\t' '$4 == "er" { k++ } $4 == "eR" { d++ } END { print k + 0, d + 0 }' "$work/switching.ev")
read -r kal ked <<<"$said"
[ "$kal" -gt 0 ] && [ "$ked" -gt 0 ] || fail "the speakers' nurse vowels said $kal (kal) and $ked (ked) times"
echo "server peak ${peak} KiB ($(soxi -D "$work/switching.wav") s of audio; nurse vowels: kal $kal, ked $ked)"
rm -f "$work/switching.wav"
[ "$limit" -eq 0 ] || [ "$peak" -le "$limit" ] || fail "the server's peak ${peak} KiB is above ${limit} KiB"
exit 0
