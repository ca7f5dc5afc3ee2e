#!/usr/bin/env bash
# A trame voice whose decompression table is broken does not start: wsyc
# ends with 1 and the synthesizer says why. The kalt data are copied to
# WORK_DIR and the named table replaced by TEXT ("-": removed).
# Usage: trame_broken.sh WSYC DATA_DIR WORK_DIR TABLE TEXT
set -uo pipefail
wsyc=$1 data=$2 work=$3 table=$4 text=$5
rm -rf "$work" && mkdir -p "$work" || exit 1
cp "$data"/kalt* "$data"/kal.rgl "$data"/rsrc.dsc "$work"/ || exit 1
if [ "$text" = - ]; then rm -f "$work/$table"; else printf '%s\n' "$text" >"$work/$table"; fi
cat >"$work/voix.dsc" <<VOX
kalt    en.USA.iso  -    m   0 0 0   0 0  0      dia     kal.rgl kalt.dsc    lin.16000
VOX
cat >"$work/canaux.dsc" <<DSC
IN_SET  standard
        mdl     null
        i/o     plain
SYN_SET standard
        mdl     predoc appr rgl tds
OUT_SET standard
        mdl     null
        i/o     syc $work/out.syc
DSC
printf 'SYC_FLUSH\n' >"$work/in.txt"
cd "$work" && "$wsyc" /c canaux.dsc /v voix.dsc /r rsrc.dsc /i in.txt /e /dev/stdout
