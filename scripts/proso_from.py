#!/usr/bin/env python3
"""Writes a sentence as \\proso text for talivo's back end: the phones,
durations and pitch another engine (or a stage of ours) decided, so that a
listening run can tell which decision costs words.

    scripts/proso_from.py MODE "SENTENCE"

MODE:
  festival       Festival's kal voice: its phones, durations and pitch
                 targets (festival -b, the Segment and Target relations)
  festival-flat  Festival's phones and durations, a flat pitch of 92 Hz
  flite          flite -voice kal16: its phones and durations (-psdur), a
                 pitch line falling from 100 to 80 Hz (flite prints no pitch)

Phones of the CMU set become the transcriber's labels (data/cmu_phones.txt;
"ah" is the stressed strut vowel, "er" the nurse vowel, "axr" a schwa and r
sharing the duration); "pau" is a pause. A phone longer than 255 ms is cut
into segments. Unvoiced phones carry no pitch.
"""
import os
import re
import subprocess
import sys
import tempfile

VOWEL_OF = {"aa": "aa", "ae": "a", "ah": "uh", "ax": "@", "ao": "oo", "aw": "au", "ay": "ai",
            "eh": "e", "er": "@@", "ey": "ei", "ih": "i", "iy": "ii", "ow": "ou", "oy": "oi",
            "uh": "u", "uw": "uu"}
CONSONANTS = "b ch d dh f g h jh k l m n ng p r s sh t th v w y z zh".split()
UNVOICED = {"p", "t", "k", "f", "th", "s", "sh", "h", "ch"}
FLAT = 92.0

FESTIVAL = """(voice_kal_diphone)
(let ((utt (utt.synth (eval (list 'Utterance 'Text "TEXT")))))
  (mapcar (lambda (s) (format t "S %%s %%f\\n" (item.name s) (item.feat s "end")))
          (utt.relation.items utt 'Segment))
  (mapcar (lambda (s) (format t "T %%f %%f\\n" (item.feat s "pos") (item.feat s "f0")))
          (utt.relation.leafs utt 'Target)))
"""


def labels(phone):
    if phone in VOWEL_OF:
        return [VOWEL_OF[phone]]
    if phone == "axr":
        return ["@", "r"]
    if phone in ("el", "em", "en"):
        return ["@", phone[1]]
    if phone == "hh":
        return ["h"]
    if phone in CONSONANTS:
        return [phone]
    if phone in ("pau", "h#", "sil"):
        return ["#"]
    raise ValueError(f"proso_from: unknown phone {phone}")


def festival(text):
    with tempfile.NamedTemporaryFile("w", suffix=".scm", delete=False) as f:
        quoted = text.replace("\\", "\\\\").replace('"', '\\"')
        f.write(FESTIVAL.replace("%%", "%").replace("TEXT", quoted))
        script = f.name
    try:
        out = subprocess.run(["festival", "-b", script], capture_output=True, text=True,
                             timeout=120).stdout
    finally:
        os.unlink(script)
    segs, targets = [], []
    for line in out.splitlines():
        p = line.split()
        if len(p) == 3 and p[0] == "S":
            segs.append((p[1], float(p[2])))
        elif len(p) == 3 and p[0] == "T" and float(p[2]) > 0:
            targets.append((float(p[1]), float(p[2])))
    return segs, targets


def flite(text):
    out = subprocess.run(["flite", "-voice", "kal16", "-psdur", "-t", text, "-o", "none"],
                         capture_output=True, text=True, timeout=120).stdout
    segs = [(m.group(1), float(m.group(2))) for m in re.finditer(r"(\S+):([\d.]+)", out)]
    end = segs[-1][1] if segs else 1.0
    return segs, [(0.0, 100.0), (end, 80.0)]


def pitch_at(targets, t):
    if not targets:
        return FLAT
    if t <= targets[0][0]:
        return targets[0][1]
    for (t0, f0), (t1, f1) in zip(targets, targets[1:]):
        if t0 <= t <= t1:
            return f0 if t1 == t0 else f0 + (f1 - f0) * (t - t0) / (t1 - t0)
    return targets[-1][1]


def proso(segs, targets):
    out = []
    start = 0.0
    for phone, end in segs:
        parts = labels(phone)
        share = (end - start) / len(parts)
        for k, lab in enumerate(parts):
            t0 = start + k * share
            ms = max(1, round(share * 1000))
            voiced = lab != "#" and lab not in UNVOICED
            f = (lambda t: round(pitch_at(targets, t))) if voiced else (lambda t: 0)
            name = lab if lab == "#" else lab + '"'
            group = [name, str(f(t0)), "0"]
            done = 0
            while done < ms:
                d = min(255, ms - done)
                done += d
                group += [str(d), str(f(t0 + done / 1000)), "0"]
            out.append(" ".join(group))
        start = end
    return "\\proso{" + " ".join(out) + "}"


def main(argv):
    if len(argv) != 3:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    mode, text = argv[1], argv[2]
    if mode == "festival":
        segs, targets = festival(text)
    elif mode == "festival-flat":
        segs, _ = festival(text)
        targets = [(0.0, FLAT)]
    elif mode == "flite":
        segs, targets = flite(text)
    else:
        print(f"proso_from: unknown mode {mode}", file=sys.stderr)
        return 2
    if not segs:
        print(f"proso_from: no phones for {text!r}", file=sys.stderr)
        return 1
    print(proso(segs, targets))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
