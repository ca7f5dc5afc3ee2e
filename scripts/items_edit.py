#!/usr/bin/env python3
"""Rewrites the phoneme items talivo's front end gives its back end (the
text of `talivo analyse`, on standard input) and prints them for wsyc, so
that one decision of ours can be replaced by another and listened to.

    talivo analyse "SENTENCE" | scripts/items_edit.py MODE "SENTENCE"

MODE:
  own       the items unchanged (the check: the same WAV as talivo say)
  flat      our phones and durations, every voiced pitch value 92 Hz
  festdur   our phones and pitch, Festival's durations: our phones aligned
            with the phones of Festival's kal voice (least edits on a
            common label set), each aligned phone stretched to Festival's
            duration, its segments in their proportions
  festfinal our items with the lengthening at the end of the sentence made
            Festival's: the phones after the last vowel but one scaled so
            that their length against the rest of the sentence is the one
            Festival's aligned phones have
Only SYC_PHO lines change; the first and last pause keep their length.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import proso_from  # noqa: E402

FLAT = 92
PHO = re.compile(r"^SYC_PHO\s+(..)\s(.*)$")
# The back end's phone codes for the transcriber's labels (the \proso
# table), so that both engines' phones meet on one label set.
CODE_LABEL = {"a": "@", "er": "@@", "aa": "a", "ar": "aa", "ah": "ah", "ie": "ai", "au": "au",
              "ai": "ei", "ee": "ii", "j": "jh", "oa": "ou", "aw": "oo", "oo": "u", "u": "uh",
              "Ar": "e@", "Er": "i@", "Ur": "u@"}
VOWELS = {"@", "@@", "a", "aa", "ah", "ai", "au", "e", "e@", "ei", "i", "i@", "ii", "o", "oi",
          "oo", "ou", "u", "u@", "uh", "uu"}


def label(code):
    c = code.strip().replace("|", "").replace("^", "")
    if c in ("rr", "rR", "Rr", "RR"):
        return "r"
    if len(c) == 2 and c[0] == c[1] and c not in ("aa", "ee", "oo", "uu"):
        c = c[0]
    c = CODE_LABEL.get(c, c)
    return c.lower() if c not in CODE_LABEL.values() else c


def parse(line):
    m = PHO.match(line)
    if not m:
        return None
    nums = [int(x) for x in re.findall(r"-?\d+", m.group(2))]
    # [p0,v0] then (duration [pitch,v]) triples
    return {"code": m.group(1), "p0": nums[0], "v0": nums[1],
            "pts": [nums[k:k + 3] for k in range(2, len(nums) - 2, 3)]}


def write(item):
    s = f"SYC_PHO          {item['code']} [{item['p0']:3d},{item['v0']}]"
    for d, f, v in item["pts"]:
        s += f" {d:3d} [{f:3d},{v}]"
    return s


def duration(item):
    return sum(p[0] for p in item["pts"])


def stretch(item, ms):
    total = duration(item)
    if total <= 0 or ms <= 0:
        return
    pts = item["pts"]
    new = [max(1, round(p[0] * ms / total)) for p in pts]
    item["pts"] = [[min(255, n)] + p[1:] for n, p in zip(new, pts)]


def align(a, b):
    """Pairs (i, j) of equal labels on a least-edit path between a and b."""
    n, m = len(a), len(b)
    d = [[0] * (m + 1) for _ in range(n + 1)]
    for i in range(n + 1):
        d[i][0] = i
    for j in range(m + 1):
        d[0][j] = j
    for i in range(1, n + 1):
        for j in range(1, m + 1):
            d[i][j] = min(d[i - 1][j - 1] + (a[i - 1] != b[j - 1]), d[i - 1][j] + 1, d[i][j - 1] + 1)
    pairs, i, j = [], n, m
    while i > 0 and j > 0:
        if d[i][j] == d[i - 1][j - 1] + (a[i - 1] != b[j - 1]):
            pairs.append((i - 1, j - 1))
            i, j = i - 1, j - 1
        elif d[i][j] == d[i - 1][j] + 1:
            i -= 1
        else:
            j -= 1
    return pairs[::-1]


def festival_phones(text):
    segs, _ = proso_from.festival(text)
    out, start = [], 0.0
    for phone, end in segs:
        parts = proso_from.labels(phone)
        for lab in parts:
            out.append((lab, (end - start) * 1000 / len(parts)))
        start = end
    return out


def main(argv):
    if len(argv) != 3:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    mode, text = argv[1], argv[2]
    lines = sys.stdin.read().splitlines()
    items = {k: parse(l) for k, l in enumerate(lines)}
    pho = [k for k in items if items[k]]
    inner = [k for k in pho if items[k]["code"].strip() != "#"]
    if mode == "flat":
        for k in pho:
            it = items[k]
            if it["p0"] > 0 and it["p0"] < 1000 and any(p[1] > 0 for p in it["pts"]):
                it["p0"] = FLAT
                for p in it["pts"]:
                    p[1] = FLAT
    elif mode in ("festdur", "festfinal"):
        fest = [(l, ms) for l, ms in festival_phones(text) if l != "#"]
        ours = [label(items[k]["code"]) for k in inner]
        pairs = align(ours, [l for l, _ in fest])
        if mode == "festdur":
            for i, j in pairs:
                stretch(items[inner[i]], fest[j][1])
        else:
            vowels = [i for i, k in enumerate(inner) if label(items[k]["code"]) in VOWELS]
            cut = vowels[-2] + 1 if len(vowels) >= 2 else len(inner)
            ratios = [fest[j][1] / duration(items[inner[i]]) for i, j in pairs
                      if i < cut and duration(items[inner[i]]) > 0]
            ours_before = sum(duration(items[inner[i]]) for i in range(cut))
            fest_before = sum(fest[j][1] for i, j in pairs if i < cut)
            ours_after = sum(duration(items[inner[i]]) for i in range(cut, len(inner)))
            fest_after = sum(fest[j][1] for i, j in pairs if i >= cut)
            # The last word's lengthening of ours, measured against the rest
            # of our sentence, brought to Festival's.
            if ratios and ours_before and ours_after and fest_before:
                ours_final = ours_after / ours_before
                fest_final = fest_after / fest_before
                scale = fest_final / ours_final
                for i in range(cut, len(inner)):
                    it = items[inner[i]]
                    stretch(it, duration(it) * scale)
    elif mode != "own":
        print(f"items_edit: unknown mode {mode}", file=sys.stderr)
        return 2
    for k, l in enumerate(lines):
        print(write(items[k]) if items[k] else l)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
