#!/usr/bin/env python3
"""Homographs read by their part of speech.

Speaks nothing: runs `talivo analyse --upto exsc` once on every sentence of a
hand-tagged set (one text, a sentence a line) and compares the phones given
to the tested word of each sentence with the phones the set expects. Prints
each miss and the share read right; fails below the bound.

Usage: homographs.py TALIVO SET MIN_PERCENT
"""
import re
import subprocess
import sys


def read_set(path):
    rows = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            word, phones, sentence = line.split("|", 2)
            rows.append((word, phones.strip(), sentence.strip()))
    return rows


def sentences_of(output):
    """The words of each sentence with their phones, in order."""
    sentences, words = [], []
    for line in output.splitlines():
        if not line.startswith("SYC_LNGST"):
            continue
        fields = dict(re.findall(r"(\w+)=([^:}]*)", line))
        if "word" in fields:
            words.append((fields["word"], fields.get("xsc", "")))
        elif fields.get("eos") == "yes":
            sentences.append(words)
            words = []
    if words:
        sentences.append(words)
    return sentences


def main():
    talivo, path, bound = sys.argv[1], sys.argv[2], float(sys.argv[3])
    rows = read_set(path)
    text = "\n".join(sentence for _, _, sentence in rows) + "\n"
    run = subprocess.run([talivo, "analyse", "--upto", "exsc", "-"], input=text.encode("utf-8"),
                         capture_output=True, check=False)
    if run.returncode != 0:
        print(f"FAIL: talivo analyse exited {run.returncode}: {run.stderr.decode(errors='replace')}")
        return 1
    found = sentences_of(run.stdout.decode("cp1252", errors="replace"))
    if len(found) != len(rows):
        print(f"FAIL: {len(rows)} sentences sent, {len(found)} analysed")
        return 1
    right = 0
    for (word, phones, sentence), words in zip(rows, found):
        got = [x for w, x in words if w.lower() == word.lower()]
        if got and got[0] == phones:
            right += 1
        else:
            print(f"miss: {word}: expected '{phones}', got '{got[0] if got else '(word not found)'}' in: {sentence}")
    share = 100.0 * right / len(rows)
    print(f"{right} of {len(rows)} homographs read right ({share:.1f}%), bound {bound:.0f}%")
    return 0 if share >= bound else 1


if __name__ == "__main__":
    sys.exit(main())
