#!/usr/bin/env python3
"""Draws English sentences from Debian's fortunes package by a fixed rule
and prints one half of them, one sentence a line.

    scripts/corpus.py tuning|report [COUNT]     (default: the whole half)
    scripts/corpus.py --sizes                   (how many sentences each half holds)

The rule, applied to every fortune file the package installs in
/usr/share/games/fortunes (the files without a dot in their name), read in
name order:

  1. A file is cut into fortunes at the lines holding a lone "%".
  2. A fortune with a speaker's line ("Name: words", a word or two and a
     colon at the start of a line) is dropped whole: it is a dialogue.
     Attribution lines (starting, after blanks, with "--" or "- ") and the
     lines after them are dropped.
  3. The rest is joined into one line and cut into sentences after ".", "?"
     or "!" followed by a blank.
  4. A sentence is kept when it starts with a capital letter, ends with one
     ".", "?" or "!", holds only letters, blanks and , ; ' . ? ! and hyphens
     between letters (no digits: the words of a number are not written in
     the text the recogniser is scored against), has 5 to 20 words, no word
     of two or more capitals only (an acronym or shouting), and every word
     is in the recogniser's dictionary (pocketsphinx-en-us's
     cmudict-en-us.dict), since a word the recogniser cannot write is an
     error for every engine.
  5. Sentences equal but for case and blanks are kept once.
  6. Each sentence's key is the SHA-1 of its text (UTF-8); the sentences are
     sorted by key, and the parity of the key's first hex digit splits them
     once: even to the tuning half, odd to the report half.

A count takes the first sentences of a half in key order, so a smaller
sample is always a prefix of a larger one. Changes are judged on the tuning
half only; the report half is measured, never tuned on.
"""
import hashlib
import os
import re
import sys

FORTUNES = "/usr/share/games/fortunes"
DICT = "/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict"

SPEAKER = re.compile(r"^\s*[A-Z][\w.']*(\s+[\w.']+)?:(\s|$)")
ATTRIBUTION = re.compile(r"^\s*(--|- )")
SENTENCE_END = re.compile(r"(?<=[.?!])\s+")
ALLOWED = re.compile(r"^[A-Z][A-Za-z ,;'.?!-]*[a-z][.?!]$")
HYPHEN_OK = re.compile(r"(?<=[A-Za-z])-(?=[A-Za-z])")
ACRONYM = re.compile(r"\b[A-Z]{2,}\b")


def dictionary_words():
    words = set()
    with open(DICT, encoding="utf-8", errors="replace") as f:
        for line in f:
            w = line.split(" ", 1)[0]
            words.add(re.sub(r"\(\d+\)$", "", w))
    return words


def fortunes():
    for name in sorted(os.listdir(FORTUNES)):
        path = os.path.join(FORTUNES, name)
        if "." in name or not os.path.isfile(path) or os.path.islink(path):
            continue
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        for fortune in re.split(r"^%\s*$", text, flags=re.M):
            yield fortune.split("\n")


def sentences(known):
    seen = set()
    for lines in fortunes():
        if any(SPEAKER.match(l) for l in lines):
            continue
        kept = []
        for l in lines:
            if ATTRIBUTION.match(l):
                break
            kept.append(l)
        joined = " ".join(" ".join(kept).split())
        for s in SENTENCE_END.split(joined):
            s = s.strip()
            if not ALLOWED.match(s) or ".." in s or re.search(r"[.?!]", s[:-1]):
                continue
            if "-" in HYPHEN_OK.sub("", s) or ACRONYM.search(s):
                continue
            words = s.split()
            if not 5 <= len(words) <= 20:
                continue
            tokens = re.sub(r"[^a-z' -]", " ", s.lower()).replace("-", " ").split()
            if not all(t.strip("'") in known or t in known for t in tokens):
                continue
            norm = " ".join(s.lower().split())
            if norm in seen:
                continue
            seen.add(norm)
            yield s


def halves():
    known = dictionary_words()
    keyed = sorted((hashlib.sha1(s.encode("utf-8")).hexdigest(), s) for s in sentences(known))
    tuning = [s for k, s in keyed if int(k[0], 16) % 2 == 0]
    report = [s for k, s in keyed if int(k[0], 16) % 2 == 1]
    return {"tuning": tuning, "report": report}


def main(argv):
    if len(argv) >= 2 and argv[1] == "--sizes":
        h = halves()
        print(f"tuning {len(h['tuning'])} report {len(h['report'])}")
        return 0
    if len(argv) not in (2, 3) or argv[1] not in ("tuning", "report"):
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    if not os.path.isdir(FORTUNES) or not os.path.isfile(DICT):
        print(f"corpus: {FORTUNES} or {DICT} is missing (packages fortunes, pocketsphinx-en-us)",
              file=sys.stderr)
        return 1
    half = halves()[argv[1]]
    if len(argv) == 3:
        half = half[: int(argv[2])]
    sys.stdout.write("".join(s + "\n" for s in half))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
