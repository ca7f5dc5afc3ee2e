#!/usr/bin/env bash
# image_start.sh TALIVO WSYC DATA_DIR WORK_DIR: the server starts the engine
# from the static-data image beside its channel file and speaks exactly as
# when it starts from the files; a truncated image, an image of data files
# that have changed since and an image of another build are refused with a
# message, and the engine still speaks, from its files. talivo analyse maps
# the image with the same checks and shows the same items. The image
# without its data files speaks the same.
set -uo pipefail
talivo=$1 wsyc=$2 data=$3 work=$4
rm -rf "$work" && mkdir -p "$work/data" || exit 1
ln -s "$data"/* "$work/data/" && rm -f "$work/data/"*.dat "$work/data/talivo.reg" || exit 1
cat >"$work/talivo.reg" <<REG
[Mirdal]
DefVoice = Kal16
[Kal16]
Data = $work/data
[MirdalPath]
DataCommon = $work/data
Error = $work/trace.txt
[SpeechParam]
DicoFreq = 16
REG
export TALIVO_REGISTRY=$work/talivo.reg
# A paragraph of plain English (abbreviations, numbers, a user dictionary
# entry, a question), so that every module's data takes part, then a phrase
# written as phones.
text='The ferry to Des Moines left at 7:15 on Tuesday, March 3rd. Dr. Lee counted 42 passengers, two dogs
and a bicycle with a flat tire. Would the fog lift before noon? Nobody on deck seemed to mind; they drank
coffee, watched the gulls and talked about the price of apples.
\proso{# 0 0 100 0 0 h" 0 0 60 0 0 @" 110 0 60 105 0 l" 105 0 70 100 0 ou" 120 0 200 90 0 # 0 0 100 0 0}'
fail=0
say() {  # NAME: speaks the text into NAME.wav, the server's messages into NAME.err; the
  # items of the prosody for it (talivo analyse, which maps the image too) into NAME.items and NAME.aerr
  "$talivo" say -o "$work/$1.wav" "$text" 2>"$work/$1.err" || { echo "FAIL: $1: talivo say failed"; cat "$work/$1.err"; fail=1; }
  "$talivo" analyse --upto epro "$text" >"$work/$1.items" 2>"$work/$1.aerr" ||
    { echo "FAIL: $1: talivo analyse failed"; cat "$work/$1.aerr"; fail=1; }
}
expect() {  # NAME WHY: the run NAME spoke as from the files; WHY is in its message, "" for none
  cmp -s "$work/files.wav" "$work/$1.wav" || { echo "FAIL: $1: audio differs from the start from the files"; fail=1; }
  cmp -s "$work/files.items" "$work/$1.items" || { echo "FAIL: $1: analyse differs from the start from the files"; fail=1; }
  if [ -z "$2" ]; then
    grep -q refused "$work/$1.err" "$work/$1.aerr" && { echo "FAIL: $1: image refused"; cat "$work/$1.err" "$work/$1.aerr"; fail=1; }
    grep -q 'Chargement de' "$work/trace.txt" && { echo "FAIL: $1: files loaded beside the image"; fail=1; }
  else
    for err in "$work/$1.err" "$work/$1.aerr"; do
      grep -q 'canaux16.dat was refused' "$err" || { echo "FAIL: $1: no refusal message in $err"; fail=1; }
      grep -q "$2" "$err" || { echo "FAIL: $1: the message in $err does not say \"$2\""; fail=1; }
    done
  fi
  echo "$1: $(stat -c %s "$work/$1.wav") bytes"
}
save() { (cd "$work/data" && "$wsyc" /c canaux16.dsc /v voix16.dsc /r rsrc.dsc /s canaux16.dat /e "$work/save.txt") ||
  { echo "FAIL: saving the image"; tail "$work/save.txt"; exit 1; }; }

say files
[ "$(stat -c %s "$work/files.wav")" -gt 300000 ] || { echo "FAIL: no speech from the files"; exit 1; }
[ "$(grep -c '^SYC_PHO' "$work/files.items")" -gt 100 ] || { echo "FAIL: no phones from analyse"; exit 1; }
save
say image && expect image ""

# The image without the data files it was made from: a start from it reads
# none of them (the channel description stays for analyse, which reads its
# chain there).
mkdir -p "$work/alone" && cp "$work/data/canaux16.dat" "$work/data/canaux16.dsc" "$work/alone/" || exit 1
sed "s|$work/data|$work/alone|g" "$work/talivo.reg" >"$work/alone.reg"
export TALIVO_REGISTRY=$work/alone.reg
say alone && expect alone ""
export TALIVO_REGISTRY=$work/talivo.reg

# The image is read again at each start, so each case damages a copy.
cp "$work/data/canaux16.dat" "$work/good.dat"
head -c -100 "$work/good.dat" >"$work/data/canaux16.dat"
say truncated && expect truncated "Damaged static data file"

cp "$work/good.dat" "$work/data/canaux16.dat"
at=$(grep -obUa 'talivo image 1' "$work/good.dat" | tail -1 | cut -d: -f1)
printf 'x' | dd of="$work/data/canaux16.dat" bs=1 seek=$((at + 16)) conv=notrunc status=none
say other_build && expect other_build "made by another build"

cp "$work/good.dat" "$work/data/canaux16.dat"
rm "$work/data/kal.rgl" && { cat "$data/kal.rgl"; echo "// edited"; } >"$work/data/kal.rgl"
say other_data && expect other_data "made from other data files"

[ $fail = 0 ] && echo "the image speaks as the files; refused images leave the engine speaking"
exit $fail
