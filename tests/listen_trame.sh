#!/usr/bin/env bash
# The trame-coded voice against the linear one: the five \proso digits of
# listen_backend.sh through predoc, appr, rgl and tds on kal (linear) and on
# kalt (trame-coded, compressed). Passes when pocketsphinx hears at least 3
# of the 5 digits from the kalt output, the two outputs have the same length
# (within 1%) and the segmental SNR of kalt against kal reaches MIN_DB.
# Usage: listen_trame.sh WSYC SIG2WAV SIGSNR DATA_DIR WORK_DIR MIN_DB
set -uo pipefail
wsyc=$1 sig2wav=$2 sigsnr=$3 data=$4 work=$5 min_db=$6
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work"

for v in kal kalt; do
  cat >"$work/voix_$v.dsc" <<VOX
// One American English voice: the $v dictionary at 16 kHz and kal's rules.
$v    en.USA.iso  -    m   0 0 0   0 0  0      dia     kal.rgl $v.dsc    lin.16000
VOX
done

echo "== kal (linear)"
"$here/listen_backend.sh" "$wsyc" "$sig2wav" "$data" "$work/voix_kal.dsc" "$work/kal"
status=$?
[ $status -eq 77 ] && exit 77
echo "== kalt (trame-coded)"
"$here/listen_backend.sh" "$wsyc" "$sig2wav" "$data" "$work/voix_kalt.dsc" "$work/kalt"
status=$?
[ $status -eq 77 ] && exit 77
[ $status -eq 0 ] || { echo "FAIL: the kalt output is not recognised"; exit 1; }
grep -q "Chargement de.*kalt_qmlt.txt" "$work/kalt/trace.txt" ||
  { echo "FAIL: the kalt run did not load its decompression tables"; exit 1; }
echo "== kalt against kal"
"$sigsnr" "$work/kal/digits.syc" "$work/kalt/digits.syc" "$min_db"
