#!/usr/bin/env bash
# Writes English sentences (one a line, on standard input) as \proso text,
# one \proso{...} a sentence, on standard output: the words' phones from the
# CMU pronouncing dictionary (festlex-cmu) through data/cmu_phones.txt, with
# plain durations and a falling pitch, so that the engine can speak a long
# text before its English front end exists. Words the dictionary lacks are
# named on standard error and left out.
#
# Durations (ms): consonants 70, unstressed vowels 70, secondary stress 110,
# primary stress 150; pauses of 250 ms between sentences and 150 ms at a
# comma. Pitch falls from 130 Hz to 95 Hz over a sentence; a stressed vowel
# rises by 15 Hz and falls back over its duration.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
dict=${CMUDICT:-/usr/share/festival/dicts/cmu/cmudict-0.4.out}
[ -r "$dict" ] || { echo "proso_text: $dict is missing (festlex-cmu)" >&2; exit 1; }

sentences=$(cat)
awk -v sentences="$sentences" '
function voiced(p) { return p !~ /^(p|t|k|f|th|s|sh|h|ch)$/ }
function vowel(p) { return p ~ /^(aa|a|uh|@|oo|au|ai|e|@@|ei|i|ii|ou|oi|u|uu)$/ }
BEGIN {
  n = split(tolower(sentences), lines, "\n")
  for (i = 1; i <= n; i++) {
    t = lines[i]; gsub(/[^a-z'"'"' ]/, " ", t)
    m = split(t, w, " ")
    for (k = 1; k <= m; k++) wanted[w[k]] = 1
  }
}
FILENAME == ARGV[1] {
  sub(/\/\/.*/, "")
  if (NF < 3) next
  key = $1 " " $2; out = $3
  for (k = 4; k <= NF; k++) out = out " " $k
  order[++rules] = key; map[key] = out
  next
}
{
  if (substr($0, 1, 2) != "(\"") next
  word = substr($0, 3); word = substr(word, 1, index(word, "\"") - 1)
  if (!(word in wanted) || (word in pron)) next
  rest = substr($0, length(word) + 4); gsub(/[()]/, " ", rest)
  m = split(rest, tok, " ")
  # tokens: part of speech, then the phones of each syllable and its stress
  syl = ""; res = ""
  for (k = 2; k <= m; k++) {
    if (tok[k] ~ /^[0-9]$/) {
      s = split(syl, ph, " ")
      for (j = 1; j <= s; j++) {
        lab = ""
        for (r = 1; r <= rules; r++) {
          split(order[r], kv, " ")
          if (kv[1] == ph[j] && (kv[2] == "*" || index(kv[2], tok[k]))) { lab = map[order[r]]; break }
        }
        if (lab == "") { lab = "?" }
        q = split(lab, labs, " ")
        for (x = 1; x <= q; x++) {
          l = labs[x]
          if (l ~ /=$/) { res = res " @:0"; l = substr(l, 1, length(l) - 1) }
          res = res " " l ":" (vowel(l) ? tok[k] : "-")
        }
      }
      syl = ""
    } else {
      syl = syl " " tok[k]
    }
  }
  pron[word] = res
}
END {
  for (i = 1; i <= n; i++) {
    t = tolower(lines[i]); gsub(/,/, " , ", t); gsub(/[^a-z'"'"' ,]/, " ", t)
    m = split(t, w, " ")
    seq = ""; vowels = 0
    for (k = 1; k <= m; k++) {
      if (w[k] == ",") { seq = seq " #"; continue }
      if (!(w[k] in pron)) { print "proso_text: no pronunciation for " w[k] > "/dev/stderr"; continue }
      seq = seq pron[w[k]]
    }
    s = split(seq, ph, " ")
    for (j = 1; j <= s; j++) if (ph[j] ~ /:[0-9]$/) vowels++
    line = "\\proso{# 0 0 250 0 0"; v = 0; f0 = 130
    for (j = 1; j <= s; j++) {
      if (ph[j] == "#") { line = line " # 0 0 150 0 0"; continue }
      split(ph[j], pl, ":"); lab = pl[1]; st = pl[2]
      if (st ~ /[0-9]/) { f0 = int(130 - 35 * v / (vowels > 1 ? vowels - 1 : 1)); v++ }
      dur = st == "1" ? 150 : st == "2" ? 110 : 70
      if (!voiced(lab)) { line = line " " lab "\" 0 0 " dur " 0 0"; continue }
      start = f0 + (st == "1" ? 15 : 0)
      line = line " " lab "\" " start " 0 " dur " " f0 " 0"
    }
    if (s > 0) print line " # 0 0 250 0 0}"
  }
}' "$here/data/cmu_phones.txt" "$dict"
