#!/usr/bin/env bash
# An entry added to the user dictionary changes how a word is read at the
# next start, without a rebuild: talivo analyse reads the sentence up to the
# exception module on a copy of the data directory's description files, once
# as built and once after a replacement and a pronunciation are appended.
# Usage: userdic.sh TALIVO DATA_DIR WORK_DIR
set -uo pipefail
talivo=$1 data=$2 work=$3
rm -rf "$work" && mkdir -p "$work" || exit 1
for f in canaux16.dsc voix16.dsc rsrc.dsc abb_usa.txt kal_userdic.txt; do
  cp "$data/$f" "$work/" || exit 1
done
cat >"$work/talivo.reg" <<REG
[Mirdal]
DefVoice = Kal16
[Kal16]
Data = $work
[MirdalPath]
DataCommon = $work
Error = null
[SpeechParam]
DicoFreq = 16
REG
text="Zorbly met Qwerk in Calif."
read_it() { TALIVO_REGISTRY="$work/talivo.reg" "$talivo" analyse --upto except "$text"; }
before=$(read_it) || { echo "FAIL: talivo analyse failed"; exit 1; }
grep -qF 'SYC_PTM_WORD     {Zorbly}' <<<"$before" || { echo "FAIL: Zorbly was not a plain word:"; echo "$before"; exit 1; }
grep -qF 'SYC_PTM_WORD     {California}' <<<"$before" || { echo "FAIL: Calif. was not expanded:"; echo "$before"; exit 1; }
printf 'Zorbly : <Zor blee>\nQwerk : [* k" w" @@" k"] (NNP)\n' >>"$work/kal_userdic.txt"
after=$(read_it) || { echo "FAIL: talivo analyse failed after the edit"; exit 1; }
for want in 'reglo[Zor blee]' 'phone[* k w @@ k ]'; do
  grep -qF "$want" <<<"$after" || { echo "FAIL: missing $want after the edit:"; echo "$after"; exit 1; }
done
echo "the added entries are read: Zorbly as \"Zor blee\", Qwerk as \"k w @@ k\""
