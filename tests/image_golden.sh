#!/usr/bin/env bash
# image_golden.sh WSYC FIXTURE_DIR CHANNEL INPUT EXPECTED WORK_DIR: saves a
# static-data image of the channel (its voice file voix.dsc and resources
# rsrc.dsc, with the data files they name, in FIXTURE_DIR), then runs the
# input through the kernel started from that image alone, in a directory
# without any data file, and compares what it prints with EXPECTED.
set -uo pipefail
wsyc=$1 fixture=$2 channel=$3 input=$4 expected=$5 work=$6
rm -rf "$work" && mkdir -p "$work/save" "$work/run" || exit 1
cp "$fixture"/* "$work/save/" && cp "$fixture/$channel" "$work/save/canaux.dsc" || exit 1
(cd "$work/save" && "$wsyc" /c canaux.dsc /v voix.dsc /r rsrc.dsc /s image.dat /e trace.txt) ||
  { echo "FAIL: saving the image"; cat "$work/save/trace.txt"; exit 1; }
mv "$work/save/image.dat" "$work/run/" && rm -rf "$work/save" || exit 1
(cd "$work/run" && "$wsyc" /d image.dat /i "$fixture/$input" /e trace.txt >out.txt) ||
  { echo "FAIL: running from the image"; cat "$work/run/trace.txt"; exit 1; }
diff -u "$fixture/$expected" "$work/run/out.txt" || { echo "FAIL: output differs from $expected"; exit 1; }
echo "same as $expected from the image"
