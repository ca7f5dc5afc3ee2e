#!/usr/bin/env python3
"""Scores the runs of scripts/listen.sh: word error rate per engine and set,
where the missed words fall (first, middle or last word of the sentence;
function or content word; in the lexicon or read by letter-to-sound rules),
the pitch spread and the speech rate.

    scripts/listen_score.py WORK_DIR LEXLOOK_DIR

WORK_DIR holds SET/ENGINE.txt (the lines of tests/listen_english.sh:
"N E/W  REF | HEARD") and SET/ENGINE/sN.wav. LEXLOOK_DIR is the Release
tree's bin directory (its lexlook tells known words from the others).

A reference word counts as missed when the word-level alignment of the
sentence (least edits, substitutions preferred to a deletion and an
insertion) substitutes or deletes it; insertions count in the rate only.

Pitch spread: Praat's pitch track (To Pitch: 0, 60, 300) of each WAV file,
the standard deviation in semitones of its voiced frames; the mean over the
sentences. Speech rate: the sentence's syllables (vowels of its words' first
pronunciation in the recogniser's dictionary) over the seconds of the WAV
file without its leading and trailing silence (sox's silence effect at
0.5%), summed over the sentences.
"""
import os
import re
import subprocess
import sys

DICT = "/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict"
FUNCTION = set("""a an the this that these those
of to in on at by for with from into onto over under up down out off about as than
and or but nor so if then because when while though although whether
i me my mine you your yours he him his she her hers it its we us our ours they them their theirs
is am are was were be been being has have had do does did will would shall should can could may
might must not no there here what which who whom whose how why where
i'm you're he's she's it's we're they're i've you've we've they've i'd you'd he'd she'd we'd
they'd i'll you'll he'll she'll we'll they'll isn't aren't wasn't weren't don't doesn't didn't
can't couldn't won't wouldn't shouldn't hasn't haven't hadn't that's there's what's let's""".split())

PRAAT = """form Pitch
  sentence list
endform
files = Read Strings from raw text file: list$
n = Get number of strings
for i to n
  selectObject: files
  f$ = Get string: i
  s = Read from file: f$
  p = To Pitch: 0, 60, 300
  sd = Get standard deviation: 0, 0, "semitones"
  med = Get quantile: 0, 0, 0.5, "Hertz"
  appendInfoLine: f$, " ", fixed$(sd, 3), " ", fixed$(med, 1)
  removeObject: s, p
endfor
"""


def align_missed(ref, hyp):
    n, m = len(ref), len(hyp)
    d = [[0] * (m + 1) for _ in range(n + 1)]
    for i in range(n + 1):
        d[i][0] = i
    for j in range(m + 1):
        d[0][j] = j
    for i in range(1, n + 1):
        for j in range(1, m + 1):
            d[i][j] = min(d[i - 1][j - 1] + (ref[i - 1] != hyp[j - 1]), d[i - 1][j] + 1, d[i][j - 1] + 1)
    missed = [False] * n
    i, j = n, m
    while i > 0:
        if j > 0 and d[i][j] == d[i - 1][j - 1] + (ref[i - 1] != hyp[j - 1]):
            missed[i - 1] = ref[i - 1] != hyp[j - 1]
            i, j = i - 1, j - 1
        elif d[i][j] == d[i - 1][j] + 1:
            missed[i - 1] = True
            i -= 1
        else:
            j -= 1
    return d[n][m], missed


def syllables():
    count = {}
    with open(DICT, encoding="utf-8", errors="replace") as f:
        for line in f:
            w, _, phones = line.strip().partition(" ")
            if "(" in w:
                continue
            count[w] = sum(1 for p in phones.split() if p[:2] in
                           ("AA", "AE", "AH", "AO", "AW", "AY", "EH", "ER", "EY", "IH", "IY", "OW", "OY", "UH", "UW"))
    return count


def known_words(words, bindir):
    unknown = set()
    words = sorted(words)
    for k in range(0, len(words), 200):
        out = subprocess.run([os.path.join(bindir, "lexlook")] + words[k:k + 200],
                             capture_output=True, text=True).stdout
        unknown |= set(re.findall(r"^(\S+): not in the lexicon$", out, flags=re.M))
    return set(words) - unknown


def speech_seconds(wav):
    r = subprocess.run(["sox", wav, "-n", "silence", "1", "0.01", "0.5%", "reverse",
                        "silence", "1", "0.01", "0.5%", "reverse", "stat"],
                       capture_output=True, text=True)
    m = re.search(r"Length \(seconds\):\s+([\d.]+)", r.stderr)
    return float(m.group(1)) if m else 0.0


def pitch(wavs, work):
    script = os.path.join(work, "pitch.praat")
    with open(script, "w") as f:
        f.write(PRAAT)
    lst = os.path.join(work, "pitch_list.txt")
    with open(lst, "w") as f:
        f.write("".join(w + "\n" for w in wavs))
    out = subprocess.run(["nice", "praat", "--run", script, lst], capture_output=True, text=True).stdout
    sds, meds = [], []
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[1] != "--undefined--":
            sds.append(float(parts[1]))
            if parts[2] != "--undefined--":
                meds.append(float(parts[2]))
    meds.sort()
    return (sum(sds) / len(sds) if sds else 0.0), (meds[len(meds) // 2] if meds else 0.0)


def read_run(path):
    rows = []
    with open(path) as f:
        for line in f:
            m = re.match(r"^\s*(\d+) (\d+)/(\d+)  (.*?) \| ?(.*)$", line.rstrip("\n"))
            if m:
                rows.append((int(m.group(1)), m.group(4).split(), m.group(5).split()))
    return rows


def main(work, bindir):
    syl = syllables()
    sets = sorted(d for d in os.listdir(work) if os.path.isdir(os.path.join(work, d)))
    print("| set | engine | sentences | word errors | missed: first / middle / last | "
          "function / content | lexicon / letter-to-sound | pitch spread (st) | median pitch (Hz) | "
          "syllables/s |")
    print("|" + "---|" * 10)
    for s in sets:
        engines = sorted(e[:-4] for e in os.listdir(os.path.join(work, s)) if e.endswith(".txt"))
        runs = {e: read_run(os.path.join(work, s, e + ".txt")) for e in engines}
        vocab = {w for rows in runs.values() for _, ref, _ in rows for w in ref}
        known = known_words(vocab, bindir)
        for e in engines:
            rows = runs[e]
            if not rows:
                continue
            errs = total = 0
            cnt = {k: [0, 0] for k in ("first", "middle", "last", "function", "content", "known", "lts")}
            sylls = secs = 0.0
            wavs = []
            for n, ref, hyp in rows:
                e_, missed = align_missed(ref, hyp)
                errs += e_
                total += len(ref)
                for i, w in enumerate(ref):
                    keys = ["first" if i == 0 else "last" if i == len(ref) - 1 else "middle",
                            "function" if w in FUNCTION else "content",
                            "known" if w in known else "lts"]
                    for k in keys:
                        cnt[k][0] += missed[i]
                        cnt[k][1] += 1
                wav = os.path.join(work, s, e, f"s{n}.wav")
                if os.path.exists(wav):
                    wavs.append(wav)
                    sylls += sum(syl.get(w, syl.get(w.strip("'"), 1)) for w in ref)
                    secs += speech_seconds(wav)
            sd, med = pitch(wavs, os.path.join(work, s, e))
            f = lambda k: f"{cnt[k][0]}/{cnt[k][1]}"
            print(f"| {s} | {e} | {len(rows)} | {100 * errs / total:.1f}% ({errs}/{total}) | "
                  f"{f('first')} / {f('middle')} / {f('last')} | {f('function')} / {f('content')} | "
                  f"{f('known')} / {f('lts')} | {sd:.2f} | {med:.0f} | "
                  f"{sylls / secs if secs else 0:.2f} |")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        sys.exit(2)
    main(sys.argv[1], sys.argv[2])
