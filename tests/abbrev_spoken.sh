#!/usr/bin/env bash
# Abbreviations read out end to end: "Mr.", "St." and "Mass." become Mister,
# street and Massachusetts in the tokens that talivo analyse prints, and
# pocketsphinx hears them in the audio of talivo say. The recogniser listens
# to a second sentence: on the first, "at 12 Elm St." is misheard by talivo
# ("and well balanced read") and by flite's kal voice alike ("was a well
# known street"), so it says more about the recogniser than the expansion.
# Usage: abbrev_spoken.sh TALIVO DATA_DIR WORK_DIR
set -uo pipefail
talivo=$1 data=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/listening.sh"
need_pocketsphinx
mkdir -p "$work"
text='Mr. Jones lives at 12 Elm St. in Springfield, Mass.'
spoken='Mr. Jones lives on Elm St. in Boston, Mass.'

words=$(cd "$data" && "$talivo" analyse --upto etkz "$text" 2>"$work/analyse.log" | grep -o 'word=[^:]*' | cut -d= -f2 | tr '\n' ' ')
echo "tokens: $words"
status=0
for w in Mister Jones street Springfield Massachusetts; do
  grep -qw "$w" <<<"$words" || { echo "FAIL: no token $w"; status=1; }
done

(cd "$data" && timeout 120 "$talivo" say -o "$work/raw.wav" "$spoken") || { echo "FAIL: not spoken"; exit 1; }
sox "$work/raw.wav" -r 16000 -c 1 -b 16 "$work/say.wav" 2>/dev/null
heard=$(timeout 120 pocketsphinx_continuous -infile "$work/say.wav" 2>"$work/sphinx.log" | tr 'A-Z' 'a-z')
echo "heard: $heard"
# The recogniser writes the title as "mr" (its dictionary's spelling of
# the spoken "mister").
grep -Eqw 'mister|mr' <<<"$heard" || { echo "FAIL: Mister not heard"; status=1; }
for w in street massachusetts; do
  grep -qw "$w" <<<"$heard" || { echo "FAIL: $w not heard"; status=1; }
done
exit $status
