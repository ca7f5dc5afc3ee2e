#!/usr/bin/env bash
# talivo analyse on a text that changes voice (\vox) around non-ASCII
# letters: every character set announced after predoc is Windows-1252 (iso,
# \alpha value 11), never code page 437 (dos), and the letters reach the
# transcriber as the same words before and after the change.
# Usage: charset_voice_switch.sh TALIVO DATA_DIR
set -uo pipefail
talivo=$1 data=$2
export TALIVO_REGISTRY=$data/talivo.reg
text='Café in Zürich. \vox{kal} Café in Zürich. \vox{} Crème brûlée.'
fail=0
predoc=$("$talivo" analyse --upto predoc "$text") || { echo "FAIL: talivo analyse --upto predoc"; exit 1; }
alphas=$(grep '^SYC_ALPHA' <<<"$predoc")
echo "$alphas" | sort | uniq -c
[ "$(grep -c '^SYC_VOX' <<<"$predoc")" -ge 3 ] || { echo "FAIL: the voice changes are not in: $predoc"; fail=1; }
[ "$(grep -c 'iso Code ISO 8859/Latin 1' <<<"$alphas")" -ge 3 ] || { echo "FAIL: fewer than 3 iso announcements"; fail=1; }
grep -v 'iso Code ISO 8859/Latin 1' <<<"$alphas" && { echo "FAIL: another character set announced"; fail=1; }
# Each SYC_VOX is followed by an iso announcement before any text.
awk '/^SYC_VOX/ { want = 1 } want && /^SYC_ALPHA/ { ok = $2 == "iso"; if (!ok) exit 1; want = 0 }
     want && /^SYC_TXT/ { exit 1 } END { exit want }' <<<"$predoc" ||
  { echo "FAIL: a change of voice without an iso announcement before the text: $predoc"; fail=1; }
words=$("$talivo" analyse --upto exsc "$text" | sed -n 's/^SYC_LNGST *{word=\([^:]*\):.*/\1/p' | tr '\n' ' ')
echo "words: $words"
[ "$words" = "Cafe in Zurich Cafe in Zurich Creme brulee " ] || { echo "FAIL: words: $words"; fail=1; }
exit $fail
