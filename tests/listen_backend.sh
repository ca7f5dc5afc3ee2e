#!/usr/bin/env bash
# Listening test of the synthesis chain: five digits written as \proso
# phones go through predoc, appr, rgl and tds run by wsyc; the SYC_SIG blocks
# of the byte-stream output become a WAV file that pocketsphinx listens to.
# Passes when at least 3 of the 5 digits are recognised.
# Usage: listen_backend.sh WSYC SIG2WAV DATA_DIR VOICE_FILE WORK_DIR
set -uo pipefail
wsyc=$1 sig2wav=$2 data=$3 voices=$4 work=$5
mkdir -p "$work"

here=$(cd "$(dirname "$0")" && pwd)
source "$here/listening.sh"
need_pocketsphinx

cat >"$work/canaux.dsc" <<DSC
// The back end from \\proso text to samples, written as a byte stream.
IN_SET  standard
        mdl     null
        i/o     plain

SYN_SET standard
        mdl     predoc appr rgl tds

OUT_SET standard
        mdl     null
        i/o     syc $work/digits.syc
DSC

{ digits_proso; echo SYC_FLUSH; } >"$work/digits.txt"

rm -f "$work/digits.syc"
(cd "$data" && "$wsyc" /c "$work/canaux.dsc" /v "$voices" /r rsrc.dsc /i "$work/digits.txt" \
  /e "$work/trace.txt") || { echo "FAIL: wsyc failed"; cat "$work/trace.txt"; exit 1; }
"$sig2wav" "$work/digits.syc" "$work/digits.wav" || exit 1
heard_digits "$work/digits.wav" "$work/pocketsphinx.log"
