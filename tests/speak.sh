#!/usr/bin/env bash
# End-to-end listening test: talivo speaks a \proso text of five digits
# through the server and the whole chain of the data directory to a 16 kHz
# WAV file, and pocketsphinx must hear at least three of them. Skipped (77)
# only when pocketsphinx cannot be installed on this machine.
# Usage: speak.sh BIN_DIR DATA_DIR WORK_DIR
set -uo pipefail
bin=$1 data=$2 work=$3
mkdir -p "$work"
here=$(cd "$(dirname "$0")" && pwd)
source "$here/listening.sh"
need_pocketsphinx
wav=$work/spoken.wav
rm -f "$wav"
text=$(digits_proso)
(cd "$data" && timeout 120 "$bin/talivo" say -o "$wav" --events "$work/events.txt" "$text") ||
  { echo "FAIL: talivo say failed"; exit 1; }
rate=$(soxi -r "$wav" 2>/dev/null)
[ "$rate" = 16000 ] || { echo "FAIL: $wav is not at 16000 Hz ($rate)"; exit 1; }
heard_digits "$wav" "$work/pocketsphinx.log"
