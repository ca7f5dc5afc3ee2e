#!/usr/bin/env bash
# Listening test of plain English: speaks every sentence of
# listening/sentences.txt with an engine to a 16 kHz WAV file, has
# pocketsphinx transcribe it, and prints the word error rate over the whole
# set (substitutions, deletions and insertions over the reference words).
# With a bound (percent), fails when the rate is above it. Skipped (77) only
# when pocketsphinx cannot be installed on this machine.
# Usage: listen_english.sh ENGINE WORK_DIR [BOUND [SENTENCES]]
#   ENGINE: talivo:BIN_DIR:DATA_DIR[:SECTION] (talivo say through the
#           server, with the voice section SECTION, e.g. Ked16, when given),
#           flite (flite -voice kal16), festival[:SPEAKER] (text2wave, the kal
#           voice or Festival's SPEAKER_diphone voice, e.g. festival:ked), or
#           eprosay:BIN_DIR:DATA_DIR:VOICE_FILE (the prosody module and the
#           back end alone, on sentences tagged and transcribed with the
#           lexicon's first entry of each word and bracketed flat),
#           proso:BIN_DIR:DATA_DIR:MODE (talivo say on the \proso text of
#           scripts/proso_from.py MODE: another engine's phones, durations
#           and pitch on our back end), or
#           items:BIN_DIR:DATA_DIR:MODE (the items of talivo analyse
#           rewritten by scripts/items_edit.py MODE, spoken by the back end
#           with the 16 kHz voice)
#   SENTENCES: one sentence a line (default listening/sentences.txt)
set -uo pipefail
engine=$1 work=$2 bound=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
sentences=${4:-$here/listening/sentences.txt}
source "$here/listening.sh"
need_pocketsphinx
mkdir -p "$work"

speak() {  # TEXT WAV
  case $engine in
    talivo:*)
      local bin data section
      IFS=: read -r _ bin data section <<<"$engine"
      (cd "$data" && timeout 120 "$bin/talivo" say ${section:+--voice "$section"} -o "$2.raw.wav" "$1") ;;
    eprosay:*)
      local bin data voices
      IFS=: read -r _ bin data voices <<<"$engine"
      parsed "$1" "$bin" "$data" | "$bin/eprosay" "$data" >"$2.pho" &&
        rm -f "$work/out.syc" &&
        (cd "$data" && "$bin/wsyc" /c "$work/canaux.dsc" /v "$voices" /r rsrc.dsc /i "$2.pho" /e "$2.trace") &&
        "$bin/sig2wav" "$work/out.syc" "$2.raw.wav" >/dev/null ;;
    proso:*)
      local bin data mode
      IFS=: read -r _ bin data mode <<<"$engine"
      "$here/../scripts/proso_from.py" "$mode" "$1" >"$2.proso" &&
        (cd "$data" && timeout 120 "$bin/talivo" say -o "$2.raw.wav" "$(cat "$2.proso")") ;;
    items:*)
      local bin data mode
      IFS=: read -r _ bin data mode <<<"$engine"
      (cd "$data" && timeout 120 "$bin/talivo" analyse "$1") >"$2.items" &&
        "$here/../scripts/items_edit.py" "$mode" "$1" <"$2.items" >"$2.pho" &&
        rm -f "$work/out.syc" &&
        (cd "$data" && "$bin/wsyc" /c "$work/canaux.dsc" /v voix16.dsc /r rsrc.dsc /i "$2.pho" /e "$2.trace") &&
        "$bin/sig2wav" "$work/out.syc" "$2.raw.wav" >/dev/null ;;
    flite) flite -voice kal16 -t "$1" -o "$2.raw.wav" ;;
    festival | festival:*)
      local speaker=${engine#festival}
      speaker=${speaker#:}
      printf '%s\n' "$1" | text2wave -eval "(voice_${speaker:-kal}_diphone)" -o "$2.raw.wav" ;;
    *) echo "unknown engine $engine"; exit 2 ;;
  esac && sox "$2.raw.wav" -r 16000 -c 1 -b 16 "$2" 2>/dev/null
}

# A sentence in the prosody module's hand-parsed form: "(S word/TAG/x_s_c
# ... ./. )", "(SQ" for a question; each word with its first lexicon entry.
parsed() {
  local out w entry tag pron
  [[ $1 == *\? ]] && out="(SQ" || out="(S"
  for w in $(sed 's/\([,.?!]\)/ \1/g' <<<"$1"); do
    case $w in
      ,) out+=" ,/," ;;
      [.?!]) out+=" $w/." ;;
      *)
        entry=$(cd "$3" && "$2/lexlook" -r rsrc.dsc "$w" 2>/dev/null | sed -n 2p)
        read -r tag pron <<<"$entry"
        out+=" $w/${tag:-NN}/${pron// /_}" ;;
    esac
  done
  echo "$out )"
}
if [[ $engine == eprosay:* || $engine == items:* ]]; then
  cat >"$work/canaux.dsc" <<DSC
IN_SET  standard
        mdl     null
        i/o     plain

SYN_SET standard
        mdl     appr rgl tds

OUT_SET standard
        mdl     null
        i/o     syc $work/out.syc
DSC
fi

errors=0 total=0 n=0
while IFS= read -r sentence; do
  [ -n "$sentence" ] || continue
  n=$((n + 1))
  wav=$work/s$n.wav
  rm -f "$wav"
  speak "$sentence" "$wav" || { echo "FAIL: sentence $n not spoken"; exit 1; }
  # The recogniser is deterministic: a WAV file heard before in this
  # directory (the same sentence, the same bytes) is not recognised again.
  sum=$(md5sum <"$wav" | cut -d' ' -f1)
  if [ -f "$work/s$n.heard" ] && [ "$(sed -n 1p "$work/s$n.heard")" = "$sentence" ] &&
    [ "$(sed -n 3p "$work/s$n.heard")" = "$sum" ]; then
    heard=$(sed -n 2p "$work/s$n.heard")
  else
    heard=$(timeout 120 pocketsphinx_continuous -infile "$wav" 2>"$work/s$n.log" | tr '\n' ' ')
    printf '%s\n%s\n%s\n' "$sentence" "$heard" "$sum" >"$work/s$n.heard"
  fi
  ref=$(words "$sentence")
  hyp=$(words "$heard")
  e=$(word_errors "$ref" "$hyp")
  w=$(wc -w <<<"$ref")
  errors=$((errors + e)) total=$((total + w))
  printf '%2d %d/%d  %s | %s\n' "$n" "$e" "$w" "$ref" "$hyp"
done <"$sentences"
rate=$(awk -v e=$errors -v t=$total 'BEGIN { printf "%.1f", 100 * e / t }')
echo "$engine: word error rate $rate% ($errors errors in $total words, $n sentences)"
if [ -n "$bound" ] && awk -v r="$rate" -v b="$bound" 'BEGIN { exit !(r > b) }'; then
  echo "FAIL: word error rate $rate% above $bound%"
  exit 1
fi
exit 0
