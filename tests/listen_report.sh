#!/usr/bin/env bash
# Listening test on outside text: the first sentences of the report half of
# the fortunes corpus (scripts/corpus.py, drawn at test time, never kept in
# the project) spoken by talivo say and heard by pocketsphinx; fails above
# the bound (percent). Skipped (77) when the fortunes or pocketsphinx are
# not installed.
# Usage: listen_report.sh BIN_DIR DATA_DIR WORK_DIR COUNT BOUND
set -uo pipefail
bin=$1 data=$2 work=$3 count=$4 bound=$5
here=$(cd "$(dirname "$0")" && pwd)
[ -d /usr/share/games/fortunes ] || { echo "SKIP: fortunes is not installed (scripts/deps.sh installs it)"; exit 77; }
mkdir -p "$work"
"$here/../scripts/corpus.py" report "$count" >"$work/report.sentences" || { echo "FAIL: corpus.py report failed"; exit 1; }
[ "$(grep -c . "$work/report.sentences")" -eq "$count" ] || { echo "FAIL: fewer than $count sentences drawn"; exit 1; }
exec "$here/listen_english.sh" "talivo:$bin:$data" "$work/talivo" "$bound" "$work/report.sentences"
