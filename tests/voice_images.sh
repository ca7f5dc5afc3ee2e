#!/usr/bin/env bash
# voice_images.sh TALIVO DATA_DIR WORK_DIR: every shipped voice (each voice
# section of the build's settings) speaks "Hello." from the engine image the
# build made for its channel and voice files, with the same samples as from
# its data files. The images are copied alone into a directory of their own
# (no description or data file beside them): a voice whose image is not taken
# cannot start there, and one that took the image of another voice file
# speaks other samples.
set -uo pipefail
talivo=$1 data=$2 work=$3
rm -rf "$work" && mkdir -p "$work/files" "$work/alone" || exit 1
ln -s "$data"/* "$work/files/" && rm -f "$work/files/"*.dat "$work/files/talivo.reg" || exit 1
cp "$data"/*.dat "$work/alone/" || exit 1
for where in files alone; do
  sed "s|$data|$work/$where|g" "$data/talivo.reg" >"$work/$where.reg" || exit 1
done
fail=0
for section in Kal16 Kal8 KalALaw KalMuLaw KalTrame; do
  for where in files alone; do
    TALIVO_REGISTRY=$work/$where.reg timeout 120 "$talivo" say --voice "$section" -o "$work/$section.$where.wav" \
      "Hello." 2>"$work/$section.$where.err" ||
      { echo "FAIL: $section from the $where: talivo say failed"; cat "$work/$section.$where.err"; fail=1; }
  done
  grep -q refused "$work/$section.alone.err" && { echo "FAIL: $section: image refused"; cat "$work/$section.alone.err"; fail=1; }
  [ "$(stat -c %s "$work/$section.files.wav" 2>/dev/null || echo 0)" -gt 10000 ] ||
    { echo "FAIL: $section: no speech from the files"; fail=1; }
  cmp -s "$work/$section.files.wav" "$work/$section.alone.wav" ||
    { echo "FAIL: $section: the image speaks other samples than the files"; fail=1; }
  echo "$section: $(stat -c %s "$work/$section.alone.wav" 2>/dev/null) bytes"
done
[ $fail = 0 ] && echo "each voice speaks from its image as from its files"
exit $fail
