#!/usr/bin/env bash
# talivo say without a file: "-o -" writes the same WAV as "-o FILE" on the
# standard output; a player that fails, or none at all, is an error (exit
# status 1 and a message), never a silent success.
# Usage: player.sh BIN_DIR DATA_DIR WORK_DIR
set -uo pipefail
bin=$1 data=$2 work=$3
mkdir -p "$work/fake"
cd "$data" || exit 1
fail() { echo "FAIL: $*"; exit 1; }
text='\proso{h" 0 0 60 0 0 @" 110 0 60 105 0 l" 105 0 70 100 0 ou" 120 0 200 90 0}'

"$bin/talivo" say -o "$work/file.wav" "$text" || fail "talivo say -o FILE failed"
"$bin/talivo" say -o - "$text" >"$work/stdout.wav" || fail "talivo say -o - failed"
cmp -s "$work/file.wav" "$work/stdout.wav" || fail "-o - and -o FILE differ"
[ "$(soxi -s "$work/stdout.wav")" -gt 8000 ] || fail "-o - wrote too little audio"

# A player that takes nothing and fails, found first on the PATH.
printf '#!/bin/sh\nexit 3\n' >"$work/fake/aplay"
chmod +x "$work/fake/aplay"
out=$(PATH="$work/fake:/usr/bin:/bin" "$bin/talivo" say "$text" 2>&1)
st=$?
[ "$st" = 1 ] && grep -q "the audio player failed" <<<"$out" || fail "failed player: status $st, output: $out"

# No player at all.
rm "$work/fake/aplay"
ln -sf "$(command -v sh)" "$work/fake/sh"
out=$(PATH="$work/fake" "$bin/talivo" say "$text" 2>&1)
st=$?
[ "$st" = 1 ] && grep -q "no audio player found" <<<"$out" || fail "no player: status $st, output: $out"
echo "player: -o - and player failures behave"
