#!/usr/bin/env bash
# golden.sh EXPECTED COMMAND...: runs the command and compares what it prints
# on the standard output with the expected file; shows the difference.
set -u
expected=$1
shift
actual=$(mktemp)
trap 'rm -f "$actual"' EXIT
"$@" >"$actual"
status=$?
if [ $status -ne 0 ]; then
  echo "command failed with status $status: $*"
  exit 1
fi
if ! diff -u "$expected" "$actual"; then
  echo "output differs from $expected"
  exit 1
fi
echo "same as $expected"
