# Sourced by the listening tests: what they share.

# Exits 77 (skip) when pocketsphinx cannot be installed here, 1 when it can
# be but is not (scripts/deps.sh installs it).
need_pocketsphinx() {
  command -v pocketsphinx_continuous >/dev/null && return 0
  if apt-cache policy pocketsphinx 2>/dev/null | grep -q 'Candidate: [0-9]'; then
    echo "FAIL: pocketsphinx is installable but not installed (scripts/deps.sh installs it)"
    exit 1
  fi
  echo "SKIP: pocketsphinx is not installable on this machine"
  exit 77
}

# "one two three seven nine" as \proso phones: label, start pitch, 0, then
# segments of duration (ms), end pitch, 0; a pause between the words.
digits_proso() {
  local p='# 0 0 250 0 0'
  printf '%s\n' "\\proso{$p" \
    "w\" 120 0 70 125 0 uh\" 125 0 120 115 0 n\" 115 0 120 90 0 $p" \
    "t\" 0 0 80 0 0 uu\" 125 0 220 95 0 $p" \
    "th\" 0 0 90 0 0 r\" 120 0 60 125 0 ii\" 125 0 200 95 0 $p" \
    "s\" 0 0 90 0 0 e\" 120 0 90 115 0 v\" 110 0 60 105 0 @\" 105 0 50 100 0 n\" 100 0 80 90 0 $p" \
    "n\" 120 0 80 125 0 ai\" 125 0 200 105 0 n\" 105 0 110 90 0 $p}"
}

# Asks pocketsphinx what the WAV file says; succeeds when at least 3 of the
# five digits are heard. Usage: heard_digits WAV LOG
heard_digits() {
  local heard found=0 w
  heard=$(timeout 120 pocketsphinx_continuous -infile "$1" 2>"$2")
  echo "heard: $heard"
  for w in one two three seven nine; do
    if grep -qw "$w" <<<"$heard"; then found=$((found + 1)); else echo "missing: $w"; fi
  done
  echo "$found of 5 digits recognised"
  [ "$found" -ge 3 ]
}

# Lower-case words without punctuation.
# (xargs is not used to trim: it refuses a lone apostrophe, as in "they'll".)
words() { tr 'A-Z' 'a-z' <<<"$1" | tr -c "a-z'\n" ' ' | tr -s ' ' | sed 's/^ //; s/ $//'; }

# The word-level edit distance between two lists of words (substitutions,
# deletions and insertions). Usage: word_errors "REF WORDS" "HEARD WORDS"
word_errors() {
  awk -v r="$1" -v h="$2" 'BEGIN {
        n = split(r, a, " "); m = split(h, b, " ");
        for (i = 0; i <= n; i++) d[i, 0] = i;
        for (j = 0; j <= m; j++) d[0, j] = j;
        for (i = 1; i <= n; i++) for (j = 1; j <= m; j++) {
          c = d[i-1, j-1] + (a[i] != b[j]);
          if (d[i-1, j] + 1 < c) c = d[i-1, j] + 1;
          if (d[i, j-1] + 1 < c) c = d[i, j-1] + 1;
          d[i, j] = c }
        print d[n, m] }'
}
