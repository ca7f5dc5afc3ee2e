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
  flitepitch our phones and durations, the pitch of flite -voice kal16 as
            its WAV file says it (Praat's track): our time mapped onto
            flite's through the phones aligned with flite's (-psdur), each
            of our voiced pitch points given flite's pitch at that time
            (across flite's unvoiced frames, the line between its voiced
            neighbours)
  flitetrend our phones, durations and pitch movement, with the sentence's
            slope made flite's: the straight line fitted to flite's pitch
            (semitones against the time across the sentence, 0 to 1)
            replaces the one fitted to ours, our mean kept
  flitelocal our phones and durations, flite's pitch movement around its
            own fitted line, put on the line fitted to ours
Only SYC_PHO lines change; the first and last pause keep their length.
"""
import math
import os
import re
import subprocess
import sys
import tempfile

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


PRAAT_TRACK = """form Track
  sentence wav
endform
s = Read from file: wav$
p = To Pitch: 0.01, 60, 300
n = Get number of frames
for i to n
  t = Get time from frame number: i
  f = Get value in frame: i, "Hertz"
  if f <> undefined
    appendInfoLine: fixed$(t, 3), " ", fixed$(f, 1)
  endif
endfor
"""


def flite_track(text):
    """flite's phones with their durations (ms) and its voiced pitch frames
    [(seconds, Hz)] from its own WAV file."""
    segs, _ = proso_from.flite(text)
    phones, start = [], 0.0
    for phone, end in segs:
        parts = proso_from.labels(phone)
        for lab in parts:
            phones.append((lab, start * 1000, (end - start) * 1000 / len(parts)))
            start += (end - start) / len(parts)
        start = end
    with tempfile.TemporaryDirectory() as tmp:
        wav, script = os.path.join(tmp, "f.wav"), os.path.join(tmp, "t.praat")
        subprocess.run(["flite", "-voice", "kal16", "-t", text, "-o", wav], check=True, timeout=120)
        with open(script, "w") as f:
            f.write(PRAAT_TRACK)
        out = subprocess.run(["praat", "--run", script, wav], capture_output=True, text=True,
                             timeout=120).stdout
    frames = [(float(a), float(b)) for a, b in (l.split() for l in out.splitlines() if len(l.split()) == 2)]
    return phones, frames


def interp(points, x):
    """The piecewise-linear function through points [(x, y)] (sorted) at x,
    held flat outside them."""
    if x <= points[0][0]:
        return points[0][1]
    for (x0, y0), (x1, y1) in zip(points, points[1:]):
        if x0 <= x <= x1:
            return y0 if x1 == x0 else y0 + (y1 - y0) * (x - x0) / (x1 - x0)
    return points[-1][1]


def semitones(hz):
    return 12 * math.log2(hz / 100)


def line(xs, ys):
    """Least-squares line (intercept at x = 0.5, slope) of ys against xs."""
    mx, my = sum(xs) / len(xs), sum(ys) / len(ys)
    sxx = sum((x - mx) ** 2 for x in xs)
    b = sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sxx if sxx else 0.0
    return my + b * (0.5 - mx), b


def flite_pitch(items, pho, inner, text, part="all"):
    phones, frames = flite_track(text)
    phones = [p for p in phones if p[0] != "#"]
    if not frames or not phones:
        return
    start, t = {}, 0
    for k in pho:
        start[k] = t
        t += duration(items[k])
    ours = [label(items[k]["code"]) for k in inner]
    pairs = align(ours, [l for l, _, _ in phones])
    # Our time (ms) -> flite's time (ms), anchored at both ends of each
    # aligned phone.
    anchors = []
    for i, j in pairs:
        k = inner[i]
        for a, b in ((start[k], phones[j][1]), (start[k] + duration(items[k]), phones[j][1] + phones[j][2])):
            if not anchors or (a > anchors[-1][0] and b >= anchors[-1][1]):
                anchors.append((a, b))
    if len(anchors) < 2:
        return
    hz = [(s * 1000, f) for s, f in frames]
    # Every voiced pitch value of ours: [item, index (-1: p0), our time].
    points = []
    for k in pho:
        it = items[k]
        if not (0 < it["p0"] < 1000 and any(p[1] > 0 for p in it["pts"])):
            continue
        t = start[k]
        points.append([it, -1, t])
        for n, p in enumerate(it["pts"]):
            t += p[0]
            if p[1] > 0:
                points.append([it, n, t])
    if len(points) < 2:
        return
    t0, t1 = points[0][2], points[-1][2]
    x = [(t - t0) / ((t1 - t0) or 1) for _, _, t in points]
    ours = [semitones(it["p0"] if n < 0 else it["pts"][n][1]) for it, n, _ in points]
    theirs = [semitones(interp(hz, interp(anchors, t))) for _, _, t in points]
    a_o, b_o = line(x, ours)
    a_f, b_f = line(x, theirs)
    for (it, n, _), xi, o, f in zip(points, x, ours, theirs):
        if part == "trend":
            v = o + (b_f - b_o) * (xi - 0.5)
        elif part == "local":
            v = f - a_f - b_f * (xi - 0.5) + a_o + b_o * (xi - 0.5)
        else:
            v = f
        v = round(100 * 2 ** (v / 12))
        if n < 0:
            it["p0"] = v
        else:
            it["pts"][n][1] = v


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
    elif mode in ("flitepitch", "flitetrend", "flitelocal"):
        flite_pitch(items, pho, inner, text, {"flitepitch": "all", "flitetrend": "trend", "flitelocal": "local"}[mode])
    elif mode != "own":
        print(f"items_edit: unknown mode {mode}", file=sys.stderr)
        return 2
    for k, l in enumerate(lines):
        print(write(items[k]) if items[k] else l)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
