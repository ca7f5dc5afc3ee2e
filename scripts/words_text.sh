#!/usr/bin/env bash
# Writes a plain English text of exactly WORDS words on standard output, for
# measuring memory and speed on texts of any length: the sentences of
# scripts/bench_sentences.txt, round after round, each round in another order
# (a stride through the sentences that changes with the round), opened by
# "Round N." and with every third sentence led by a connective ("Then,",
# "After that," ...), so that no two rounds read the same. The last sentence
# is cut to make the count and closed with a period.
#   scripts/words_text.sh WORDS
set -euo pipefail
words=${1:?usage: words_text.sh WORDS}
[[ $words =~ ^[0-9]+$ ]] || { echo "words_text.sh: WORDS must be a number" >&2; exit 1; }
awk -v want="$words" '
  { line[n++] = $0 }
  function emit(s,   k, w, i, out) {
    k = split(s, w, " ")
    if (k > want - count) {
      k = want - count
      out = ""
      for (i = 1; i <= k; i++) out = out (i > 1 ? " " : "") w[i]
      sub(/[,.;:?!]*$/, ".", out)
      s = out
    }
    if (k > 0) print s
    count += k
  }
  END {
    nlead = split("Then,|After that,|Later,|Of course,|Meanwhile,|In the end,", lead, "|")
    stride[0] = 1; stride[1] = 7; stride[2] = 11; stride[3] = 13; stride[4] = 17
    for (round = 1; count < want; round++) {
      emit("Round " round ".")
      st = stride[round % 5]
      for (i = 0; i < n && count < want; i++) {
        s = line[(i * st + round) % n]
        if (i % 3 == 2) {
          first = substr(s, 1, 1)
          if (substr(s, 2, 1) !~ /[ \047]/) first = tolower(first)  # "I" keeps its capital
          s = lead[(round + i) % nlead + 1] " " first substr(s, 2)
        }
        emit(s)
      }
    }
  }' "$(dirname "$0")/bench_sentences.txt"
