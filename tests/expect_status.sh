#!/usr/bin/env bash
# expect_status.sh STATUS TEXT COMMAND...: runs the command and checks its
# exit status and that TEXT appears in what it printed (output and errors).
set -u
want=$1
text=$2
shift 2
out=$("$@" 2>&1)
got=$?
if [ "$got" != "$want" ]; then
  printf '%s\n' "$out"
  echo "exit status $got, expected $want: $*"
  exit 1
fi
if ! grep -qF -- "$text" <<<"$out"; then
  printf '%s\n' "$out"
  echo "missing from the output: $text"
  exit 1
fi
echo "exit status $got with: $text"
