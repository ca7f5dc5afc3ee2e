#!/usr/bin/env bash
# long.sh WSYC: two text items longer than a plain line can be, given to ini
# as a byte stream: a 600-character word, then a word of 600 after a short
# one (the text read at one step ends inside the long word).
set -eu
item() {  # item TEXT: a SYC_TXT item in byte form
  local n=${#1}
  printf "\\x01\\x00\\x$(printf %02x $((n & 255)))\\x$(printf %02x $((n >> 8)))%s" "$1"
}
x=$(printf 'x%.0s' {1..600})
y=$(printf 'y%.0s' {1..600})
{
  item "$x"$'\n'
  item "ab $y"$'\n'
  printf '\x7f\x00\x00\x00\x02\x00\x00\x00'  # SYC_FIN 2
} | "$1" /c canaux_bytes.dsc /v voix.dsc
