#!/usr/bin/env bash
# The table of tests/ssml/analyse_table.txt: each SSML document through
# talivo analyse --ssml --upto predoc must give the items of its row.
# Usage: ssml_analyse.sh TALIVO TABLE   (TALIVO_REGISTRY set by CTest)
set -uo pipefail
talivo=$1 table=$2
fail=0 rows=0
while IFS='|' read -r doc want; do
  [[ -z $doc || $doc == "#"* ]] && continue
  rows=$((rows + 1))
  got=$("$talivo" analyse --ssml --upto predoc "$doc" 2>/dev/null |
    grep -v -e '^SYC_DIACR' -e '^SYC_ALPHA' -e '^SYC_SGM  *DEB' -e '^SYC_SGM  *LOG' -e '^SYC_FLUSH' \
      -e '^SYC_FIN' -e '^SYC_VOX  *kal$' | tr -s ' \t' ' ' | paste -sd ';')
  [ "$got" = "$want" ] || { echo "FAIL: $doc"; echo "  want: $want"; echo "  got:  $got"; fail=1; }
done <"$table"
[ "$rows" -ge 20 ] || { echo "FAIL: only $rows rows read"; fail=1; }
[ $fail = 0 ] && echo "PASS: $rows documents"
exit $fail
