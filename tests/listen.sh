#!/usr/bin/env bash
# Listening test of the kal dictionary: joins the diphones of five digits
# straight from the dictionary (no prosody) and asks pocketsphinx what it
# hears. Passes when at least 3 of the 5 digits are recognised.
# Usage: listen.sh DICOCAT DATA_DIR VOICE WORK_DIR
set -uo pipefail
dicocat=$1 data=$2 voice=$3 work=$4
mkdir -p "$work"

here=$(cd "$(dirname "$0")" && pwd)
source "$here/listening.sh"
need_pocketsphinx

wav=$work/$voice-digits.wav
# one two three seven nine, with the dictionary's symbols
"$dicocat" "$data" "$voice" "$wav" \
  pa w u n pa t uu pa th r ee pa s e v a n pa n ie n pa || exit 1
if [ "$(soxi -r "$wav")" != 16000 ]; then
  # the recogniser's model is for 16 kHz speech
  sox "$wav" -r 16000 "$work/$voice-digits16.wav" || exit 1
  wav=$work/$voice-digits16.wav
fi
heard_digits "$wav" "$work/$voice-pocketsphinx.log"
