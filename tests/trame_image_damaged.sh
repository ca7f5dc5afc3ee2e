#!/usr/bin/env bash
# trame_image_damaged.sh TALIVO WSYC DATA_DIR WORK_DIR: the trame voice's engine
# image with a damaged decoder table (the sequence table's category masks
# no longer say what its entries hold) is refused with the table's reason,
# and the voice speaks from its data files, the same samples as with no
# image at all.
set -uo pipefail
talivo=$1 wsyc=$2 data=$3 work=$4
image=canaux16-voix16t.dat
rm -rf "$work" && mkdir -p "$work/data" || exit 1
ln -s "$data"/* "$work/data/" && rm -f "$work/data/"*.dat "$work/data/talivo.reg" || exit 1
sed "s|$data|$work/data|g" "$data/talivo.reg" >"$work/talivo.reg" || exit 1
export TALIVO_REGISTRY=$work/talivo.reg
text="Seven ships sailed into the harbour at dawn."
say() {  # NAME
  timeout 120 "$talivo" say --voice KalTrame -o "$work/$1.wav" "$text" 2>"$work/$1.err" ||
    { echo "FAIL: $1: talivo say failed"; cat "$work/$1.err"; exit 1; }
}
say files
[ "$(stat -c %s "$work/files.wav")" -gt 30000 ] || { echo "FAIL: no speech from the files"; exit 1; }

# The sequence table is the decoder block of kind 0; its masks follow the
# block's 40-byte head. Clearing the first band position's mask hides the
# categories every entry puts there.
(cd "$work/data" && "$wsyc" /c canaux16.dsc /v voix16t.dsc /r rsrc.dsc /s "$image" /e "$work/save.txt") ||
  { echo "FAIL: saving the image"; tail "$work/save.txt"; exit 1; }
say image
cmp -s "$work/files.wav" "$work/image.wav" || { echo "FAIL: the image speaks other samples than the files"; exit 1; }
grep -q refused "$work/image.err" && { echo "FAIL: the sound image was refused"; cat "$work/image.err"; exit 1; }
seq_at=""
for at in $(grep -obUa TRAMTAB "$work/data/$image" | cut -d: -f1); do
  [ "$(od -An -tu4 -j $((at + 12)) -N4 "$work/data/$image" | tr -d ' ')" = 0 ] && seq_at=$at && break
done
[ -n "$seq_at" ] || { echo "FAIL: no sequence table in $image"; exit 1; }
printf '\0\0' | dd of="$work/data/$image" bs=1 seek=$((seq_at + 40)) conv=notrunc status=none
say damaged

fail=0
grep -q "$image was refused" "$work/damaged.err" || { echo "FAIL: no refusal of the image"; cat "$work/damaged.err"; fail=1; }
# talivo analyse maps the image with the same checks.
"$talivo" analyse --voice KalTrame --upto tds "$text" >/dev/null 2>"$work/analyse.err"
grep -q 'the masks of band position 0 lack category' "$work/analyse.err" ||
  { echo "FAIL: talivo analyse does not give the table's reason"; cat "$work/analyse.err"; fail=1; }
grep -q 'the masks of band position 0 lack category' "$work/damaged.err" ||
  { echo "FAIL: the refusal does not give the table's reason"; cat "$work/damaged.err"; fail=1; }
cmp -s "$work/files.wav" "$work/damaged.wav" || { echo "FAIL: the voice speaks other samples than from its files"; fail=1; }
[ $fail = 0 ] && echo "the damaged image is refused with its reason; the voice speaks from its files"
exit $fail
