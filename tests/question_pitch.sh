#!/usr/bin/env bash
# Questions rise and statements fall: the same words as a yes/no question and
# as a statement, parsed by hand, go through the prosody module (eprosay)
# and the back end (appr rgl tds run by wsyc) to WAV files; the pitch trend
# of the last voiced 200 ms (pitchend) must rise by more than 4 Hz in the
# question and fall by more than 4 Hz in the statement.
# Usage: question_pitch.sh BIN_DIR DATA_DIR VOICE_FILE WORK_DIR
set -uo pipefail
bin=$1 data=$2 voices=$3 work=$4
mkdir -p "$work"
cat >"$work/canaux.dsc" <<DSC
// SYC_PHO items to samples, written as a byte stream.
IN_SET  standard
        mdl     null
        i/o     plain

SYN_SET standard
        mdl     appr rgl tds

OUT_SET standard
        mdl     null
        i/o     syc $work/out.syc
DSC

# Speaks a parsed sentence to WORK/NAME.wav and prints its end trend.
trend() {
  echo "$1" | "$bin/eprosay" "$data" >"$work/$2.txt" || { echo "FAIL: eprosay"; exit 1; }
  rm -f "$work/out.syc"
  (cd "$data" && "$bin/wsyc" /c "$work/canaux.dsc" /v "$voices" /r rsrc.dsc /i "$work/$2.txt" \
    /e "$work/$2.trace") || { echo "FAIL: wsyc failed"; cat "$work/$2.trace"; exit 1; }
  "$bin/sig2wav" "$work/out.syc" "$work/$2.wav" >/dev/null || exit 1
  "$bin/pitchend" "$work/$2.wav" || exit 1
}

status=0
while IFS='|' read -r kind sentence; do
  measured=$(trend "$sentence" "$kind") || { echo "$measured"; exit 1; }
  read -r start end <<<"$measured"
  echo "$kind: $start Hz -> $end Hz  ($sentence)"
  if [ "$kind" = question ]; then
    awk -v a="$start" -v b="$end" 'BEGIN { exit !(b > a + 4) }' || { echo "FAIL: the question does not rise"; status=1; }
  else
    awk -v a="$start" -v b="$end" 'BEGIN { exit !(b < a - 4) }' || { echo "FAIL: the statement does not fall"; status=1; }
  fi
done <<'SENTENCES'
question|(SQ is/VBZ/i_z (NP it/PRP/i_t ) (VP raining/VBG/r_*_ei_._n_i_ng ) ?/. )
statement|(S (NP it/PRP/i_t ) (VP is/VBZ/i_z (VP raining/VBG/r_*_ei_._n_i_ng ) ) ./. )
question|(SQ did/VBD/d_i_d (NP you/PRP/y_uu ) (VP close/VB/k_l_*_ou_z (NP the/DT/dh_@ window/NN/w_*_i_n_._d_ou ) ) ?/. )
statement|(S (NP you/PRP/y_uu ) (VP closed/VBD/k_l_*_ou_z_d (NP the/DT/dh_@ window/NN/w_*_i_n_._d_ou ) ) ./. )
SENTENCES
exit $status
