#!/usr/bin/env bash
# The outside corpus drawn from Debian's fortunes (scripts/corpus.py): each
# half holds at least 300 sentences, the halves share none, a sentence
# follows the rule (5 to 20 words, no digit, a capital first, one final
# stop), a smaller count is a prefix of a larger one and two draws are
# equal. Skipped (77) when the fortunes or the recogniser's dictionary are
# not installed.
# Usage: corpus.sh
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
corpus=$here/../scripts/corpus.py
if [ ! -d /usr/share/games/fortunes ] || [ ! -f /usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict ]; then
  echo "SKIP: fortunes or pocketsphinx-en-us is not installed (scripts/deps.sh installs them)"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$corpus" tuning >"$work/tuning" || fail "corpus.py tuning failed"
"$corpus" report >"$work/report" || fail "corpus.py report failed"
"$corpus" tuning >"$work/again" || fail "corpus.py tuning failed the second time"
"$corpus" tuning 40 >"$work/first40" || fail "corpus.py tuning 40 failed"
t=$(wc -l <"$work/tuning") r=$(wc -l <"$work/report")
echo "tuning $t sentences, report $r"
[ "$t" -ge 300 ] && [ "$r" -ge 300 ] || fail "a half holds fewer than 300 sentences"
cmp -s "$work/tuning" "$work/again" || fail "two draws differ"
cmp -s "$work/first40" <(head -n 40 "$work/tuning") || fail "the first 40 are not the start of the half"
shared=$(sort "$work/tuning" "$work/report" | uniq -d | wc -l)
[ "$shared" -eq 0 ] || fail "$shared sentences are in both halves"
bad=$(cat "$work/tuning" "$work/report" | awk '
  NF < 5 || NF > 20 || /[0-9"]/ || !/^[A-Z]/ || !/[a-z][.?!]$/ { print; n++ } END { exit n > 0 }') ||
  fail "sentences outside the rule: $(head -n 3 <<<"$bad")"
"$corpus" middle 2>/dev/null && fail "an unknown half is accepted"
exit 0
