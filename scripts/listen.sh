#!/usr/bin/env bash
# The listening bench: every engine speaks the same sentences, the same
# recogniser (pocketsphinx_continuous, default models, 16 kHz mono) hears
# them in one run, and scripts/listen_score.py prints per engine and set the
# word error rate, where the missed words fall, the pitch spread and the
# speech rate.
#
#   scripts/listen.sh [-n COUNT] [-s "SETS"] [-e "ENGINES"] WORK_DIR
#
# SETS (default "tuning report"): "tuning" and "report" are the halves of
# the fortunes corpus (scripts/corpus.py, its first COUNT sentences, default
# 300); any other word is a file of sentences, one a line (e.g.
# tests/listening/sentences.txt). ENGINES (default "talivo flite festival"):
#   talivo    build/bin/talivo say (the Release tree of scripts/run.sh; or
#             $TALIVO_BIN/talivo with the data of $TALIVO_DATA; talivo
#             finds its settings beside its program, so a copy of the data
#             is used only with TALIVO_REGISTRY naming the copy's
#             talivo.reg, its Data lines rewritten to the copy)
#   flite     flite -voice kal16
#   festival  Festival's kal voice (text2wave)
#   talivo-S, festival-S   the same with talivo's voice section S (e.g.
#             talivo-Ked16) or Festival's voice of speaker S (festival-ked)
#   proso-M   talivo's back end on \proso text made by scripts/proso_from.py
#             with mode M (phones, durations and pitch of another engine or
#             stage: see that script)
#   items-M   talivo's front end, its items rewritten by scripts/items_edit.py
#             with mode M (our phones with another engine's durations, a
#             flat pitch, ...), spoken by the back end
# Runs two recognitions at a time, under nice. A run already complete in
# WORK_DIR on as many sentences is kept, and tests/listen_english.sh does
# not recognise again a WAV file it heard there (same sentence, same bytes),
# so a larger count mostly costs the sentences it adds. The WAV files and the
# recognised text stay in WORK_DIR/SET/ENGINE/ and WORK_DIR/SET/ENGINE.txt.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
count=300 sets="tuning report" engines="talivo flite festival"
while getopts n:s:e: o; do
  case $o in
    n) count=$OPTARG ;;
    s) sets=$OPTARG ;;
    e) engines=$OPTARG ;;
    *) sed -n 2,28p "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -eq 1 ] || { sed -n 2,28p "$0" >&2; exit 2; }
work=$(mkdir -p "$1" && cd "$1" && pwd)
# Another tree's programs or data (a variant of a model, say) through
# TALIVO_BIN and TALIVO_DATA.
bin=${TALIVO_BIN:-$root/build/bin} data=${TALIVO_DATA:-$root/build/data}
case " $engines " in
  *" talivo "* | *" talivo-"* | *" proso-"* | *" items-"*)
    [ -x "$bin/talivo" ] || { echo "listen: $bin/talivo is missing (bash scripts/run.sh builds it)" >&2; exit 1; } ;;
esac

jobs=()
for s in $sets; do
  case $s in
    tuning | report) name=$s; "$root/scripts/corpus.py" "$s" "$count" >"$work/$s.sentences" ;;
    *) name=$(basename "$s" .txt); cp "$s" "$work/$name.sentences" ;;
  esac
  mkdir -p "$work/$name"
  for e in $engines; do
    case $e in
      talivo) engine_arg=talivo:$bin:$data ;;
      talivo-*) engine_arg=talivo:$bin:$data:${e#talivo-} ;;
      flite | festival) engine_arg=$e ;;
      festival-*) engine_arg=festival:${e#festival-} ;;
      proso-*) engine_arg=proso:$bin:$data:${e#proso-} ;;
      items-*) engine_arg=items:$bin:$data:${e#items-} ;;
      *) echo "listen: unknown engine $e" >&2; exit 2 ;;
    esac
    tail -n 1 "$work/$name/$e.txt" 2>/dev/null |
      grep -q "word error rate.*, $(grep -c . "$work/$name.sentences") sentences)" && continue
    jobs+=("$engine_arg $work/$name/$e $work/$name.sentences $work/$name/$e.txt")
  done
done

start=$(date +%s)
[ ${#jobs[@]} -eq 0 ] || printf '%s\n' "${jobs[@]}" | xargs -P 2 -L 1 sh -c \
  'nice "$0" "$1" "$2" "" "$3" >"$4" 2>&1 || echo "listen: $1 on $3 failed (see $4)" >&2' \
  "$root/tests/listen_english.sh"
echo "listen: ${#jobs[@]} runs in $(($(date +%s) - start)) s" >&2
for f in "$work"/*/*.txt; do tail -n 1 "$f"; done
python3 "$root/scripts/listen_score.py" "$work" "$bin"
