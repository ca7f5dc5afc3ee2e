#!/usr/bin/env bash
# What the engine does when a voice asked for cannot speak, with kal and ked
# in one voice file:
# - a text names a voice the voice file lacks (\vox{bob}): the trace names it
#   and the current voice (kal) goes on speaking (its own phones in the
#   events);
# - the back end (appr rgl tds, standalone kernel) with ked loaded on demand
#   ("vox kal ; ked") and ked's signal file missing: the switch to ked fails,
#   each module names the file and the voice, keeps the current voice and
#   announces it (SYC_VOX kal after SYC_VOX ked), and the audio goes on, all
#   of it kal's: the same phones and signal as kal alone gives for the same
#   items (a unit matcher that took ked while the regulator kept kal would
#   read kal's segmentation at ked's offsets);
# - the same with ked loaded at the start ("vox all"): the start fails with
#   the dictionary's message, status 1;
# - a damaged descriptor (its sample rate unreadable), even on demand: the
#   start fails naming the descriptor and the voice, status 1;
# - a damaged segmentation file (cut short), on demand: the diphone outside
#   the file is named and the stream is lost, no crash.
# The voices' files are links into DATA_DIR; the missing or damaged one is a
# file of WORK_DIR.
# Usage: voice_fallback.sh BIN_DIR DATA_DIR WORK_DIR
set -uo pipefail
bin=$1 data=$2 work=$3
rm -rf "$work" && mkdir -p "$work" || exit 1
failed=0
fail() { echo "FAIL: $*"; failed=1; }
has() {  # WHAT TEXT FILE
  grep -qF -- "$2" "$3" || fail "$1: '$2' missing from $3"
}

# A voice the voice file lacks, named in the text.
text='Her bird sat. \vox{bob}The bird heard her.'
(cd "$data" && TALIVO_REGISTRY="$data/talivo.reg" timeout 120 "$bin/talivo" analyse --voice KalKed --upto predoc \
  --trace "$work/bob.trace" "$text" >"$work/bob.items") || fail "bob: talivo analyse failed"
has bob 'voix inconnue dans \vox{bob}, commande ignoree: la voix courante est conservee.' "$work/bob.trace"
[ "$(grep -c '^SYC_VOX' "$work/bob.items")" = 1 ] || fail "bob: a voice item beside the first: $(grep '^SYC_VOX' "$work/bob.items")"
(cd "$data" && timeout 120 "$bin/talivo" say --voice KalKed -o "$work/bob.wav" --events "$work/bob.ev" "$text") ||
  fail "bob: talivo say failed"
said=$(awk -F'\t' '$4 == "er" { n++ } $4 == "eR" { k++ } END { print n + 0, k + 0 }' "$work/bob.ev")
[ "$said" = "3 0" ] || fail "bob: kal's and ked's nurse vowels said $said times, not 3 and 0"

# The back end alone on phones, kal then ked.
for f in kal.dsc kal.seg kal.ana kal.axm kal.rgl ked.dsc ked.seg ked.ana ked.axm ked.rgl rsrc.dsc; do
  ln -s "$data/$f" "$work/$f" || exit 1
done
cat >"$work/voix.dsc" <<'VOX'
kal    en.USA.iso  -    m   0 0 0   0 0  0      dia     kal.rgl kal.dsc    lin.16000
ked    en.USA.iso  -    m   0 0 0   0 0  0      dia     ked.rgl ked.dsc    lin.16000
VOX
channel() {  # FILE VOICES
  cat >"$work/$1" <<DSC
IN_SET  standard
        mdl     null
        i/o     plain
        vox     $2
SYN_SET standard
        mdl     appr rgl tds
        vox     $2
OUT_SET standard
        mdl     null
        i/o     plain
        vox     $2
DSC
}
channel demand.dsc 'kal ; ked'
channel start.dsc all
cat >"$work/in.txt" <<'ITEMS'
SYC_PHO s [0,0] 80 [0,0]
SYC_PHO ar [120,0] 60 [130,0]
SYC_FLUSH
SYC_VOX ked
SYC_PHO s [0,0] 80 [0,0]
SYC_PHO ar [120,0] 60 [130,0]
SYC_FLUSH
ITEMS
grep -v '^SYC_VOX' "$work/in.txt" >"$work/kal_in.txt"
run() {  # NAME CHANNEL [ITEMS]: wsyc's items in NAME.out, its trace in NAME.trace; prints its status
  (cd "$work" && timeout 120 "$bin/wsyc" /c "$2" /v voix.dsc /r rsrc.dsc /i "${3:-in.txt}" /e "$1.trace" >"$1.out" 2>&1)
  echo $?
}
# The phones said with their lengths and the lengths of the signal blocks.
said() { awk '/^SYC_PHO_SYNC/ { print $2, $3 } /^SYC_SIG / { sub(/ ->.*/, ""); print }' "$work/$1.out"; }
damage() {  # FILE [BYTES|-]: FILE in WORK_DIR replaced by its first BYTES ("-": removed)
  rm -f "$work/$1"
  [ "$2" = - ] || head -c "$2" "$data/$1" >"$work/$1"
}
restore() { rm -f "$work/$1" && ln -s "$data/$1" "$work/$1"; }

# Both voices sound when nothing is wrong: the reference for what follows.
[ "$(run fine demand.dsc)" = 0 ] || fail "fine: wsyc failed"
[ "$(run kal demand.dsc kal_in.txt)" = 0 ] || fail "kal alone: wsyc failed"
grep -q '^SYC_PHO_SYNC' "$work/kal.out" || fail "kal alone: no phones said"
after=$(sed -n '/^SYC_VOX *ked/,$p' "$work/fine.out")
grep -q '^SYC_SIG ' <<<"$after" || fail "fine: no audio after the switch to ked"
! grep -q '^SYC_VOX *kal' <<<"$after" || fail "fine: kal announced after the switch to ked"

damage ked.ana -
status=$(run missing demand.dsc)
[ "$status" = 0 ] || fail "missing, on demand: wsyc ended with $status"
for module in appr rgl tds; do
  has missing "fichier ked.ana introuvable pour la voix #2 (ked), module $module" "$work/missing.trace"
done
has missing "impossible d'utiliser la voix #2 (ked)" "$work/missing.trace"
[ "$(grep -c 'on conserve la voix courante, voix #1 (kal)' "$work/missing.trace")" = 3 ] ||
  fail "missing, on demand: the three modules do not all keep kal"
[ "$(said missing)" = "$(said kal)" ] ||
  fail "missing, on demand: the phones and signal differ from kal's alone: $(diff <(said kal) <(said missing) | tr '\n' ' ')"
after=$(sed -n '/^SYC_VOX *ked/,$p' "$work/missing.out")
grep -q '^SYC_VOX *kal' <<<"$after" || fail "missing, on demand: no SYC_VOX kal announced after the failed switch"
sed -n '/^SYC_VOX *kal/,$p' <<<"$after" | grep -q '^SYC_SIG ' || fail "missing, on demand: no audio after the fallback"

status=$(run missing_start start.dsc)
[ "$status" = 1 ] || fail "missing, at the start: wsyc ended with $status, not 1"
has missing_start 'Chargement du dicophone impossible pour la voix #2 (ked), module rgl.' "$work/missing_start.trace"
restore ked.ana

rm -f "$work/ked.dsc"
sed 's/^16000$/seize mille/' "$data/ked.dsc" >"$work/ked.dsc"
status=$(run descriptor demand.dsc)
[ "$status" = 1 ] || fail "damaged descriptor: wsyc ended with $status, not 1"
has descriptor 'incorrect sample frequency : seize mille' "$work/descriptor.trace"
has descriptor 'Acces impossible a la voix #2 (ked), module appr.' "$work/descriptor.trace"
restore ked.dsc

damage ked.seg 5000
status=$(run segments demand.dsc)
[ "$status" -le 1 ] || fail "damaged segmentation: wsyc ended with $status (a signal?)"
has segments 'segmentation du diphone hors du fichier' "$work/segments.trace"
has segments 'SYC_FIN          ERR' "$work/segments.out"
restore ked.seg

[ $failed -eq 0 ] && echo "every case gave its message and its fallback"
exit $failed
