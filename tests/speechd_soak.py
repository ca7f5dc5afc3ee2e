#!/usr/bin/env python3
"""sd_talivo driven as speech-dispatcher drives it, for scripts/soak.sh:
the texts named on the standard input (one file a line), each wrapped in
SSML as the server sends it, spoken in turn by one module process; every
few texts a STOP once the audio has begun. Each message must begin (701)
and end (702, or 703 after a STOP) with nothing after its end; for each
the line "FILE audio N end CODE" is printed and flushed.
Usage: speechd_soak.py SD_TALIVO CONFIG < FILES
"""
import html
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from speechd_module import fail, start  # noqa: E402


def main():
    m = start(sys.argv[1:3])
    print("ready %d" % m.p.pid, flush=True)
    for n, path in enumerate(line.strip() for line in sys.stdin):
        if not path:
            continue
        with open(path, "rb") as f:
            text = f.read().decode("utf-8", "replace")
        # Control characters never reach a module: the server's protocol
        # is lines of text.
        text = "".join(c if c == "\n" or c >= " " else " " for c in text)
        if not text.lstrip().startswith("<speak"):
            text = "<speak>%s</speak>" % html.escape(text, quote=False)
        # The protocol ends a message at a line with a lone dot.
        text = "\n".join(".." if ln == "." else ln for ln in text.splitlines())
        m.send("SPEAK\n%s\n.\n" % text)
        codes = [m.message()[0], m.message()[0]]
        if codes != [202, 200]:
            fail("%s: SPEAK answered %r" % (path, codes))
        stop = n % 4 == 3
        audio = 0
        events = []
        while True:
            code, lines, _ = m.message(120)
            events.append(code)
            audio += lines.count("AUDIO")
            if stop and audio:
                m.send("STOP\n")
                stop = False
            if code in (702, 703, 704):
                break
        if events[0] != 701:
            fail("%s: the message began with %d, not 701" % (path, events[0]))
        print("%s audio %d end %d" % (path, audio, events[-1]), flush=True)
    m.send("QUIT\n")
    code, _, _ = m.message()
    if code != 210:
        fail("QUIT: %d" % code)
    if m.p.wait(10) != 0:
        fail("the module ended with %d" % m.p.returncode)
    return 0


if __name__ == "__main__":
    sys.exit(main())
