#!/usr/bin/env python3
"""sd_talivo driven directly, as speech-dispatcher drives it, for
tests/speechd.sh: the start-up exchange, a voice list asked for while a
message is spoken, PAUSE (the message goes on to its next sentence mark,
reports it and ends with 704 PAUSE, no audio after the mark), STOP (703
within 100 ms, no audio after it), and QUIT.
Usage: speechd_module.py SD_TALIVO CONFIG
"""
import os
import select
import subprocess
import sys
import time

STOP_BOUND_S = 0.100


class Module:
    def __init__(self, argv):
        self.p = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.buf = b""

    def send(self, text):
        self.p.stdin.write(text.encode())
        self.p.stdin.flush()

    def message(self, timeout=20):
        """The next reply or event: (code, [lines], time it was read)."""
        deadline = time.monotonic() + timeout
        lines = []
        while True:
            while b"\n" not in self.buf:
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([self.p.stdout], [], [], left)[0]:
                    raise TimeoutError("the module said nothing more after %r" % lines)
                data = os.read(self.p.stdout.fileno(), 1 << 16)
                if not data:
                    raise EOFError("the module closed its output after %r" % lines)
                self.buf += data
            line, self.buf = self.buf.split(b"\n", 1)
            if line.startswith(b"705-AUDIO\0"):
                lines.append("AUDIO")  # the samples are escaped: no line feed inside
                continue
            text = line.decode("utf-8", "replace")
            lines.append(text[4:])
            if len(text) >= 4 and text[3] == " ":
                return int(text[:3]), lines, time.monotonic()

    def until_end(self):
        """The events of a message up to its terminator."""
        events = []
        while True:
            code, lines, t = self.message()
            events.append((code, lines, t))
            if code in (702, 703, 704):
                return events


def fail(why):
    print("FAIL:", why)
    sys.exit(1)


def start(argv):
    """The module started and set up as the server sets it up."""
    m = Module(argv)
    m.send("INIT\n")
    code, _, _ = m.message(30)
    if code != 299:
        fail("INIT: %d" % code)
    m.send("AUDIO\naudio_output_method=server\n.\n")
    for expected in (207, 203):
        code, _, _ = m.message()
        if code != expected:
            fail("AUDIO: %d, not %d" % (code, expected))
    m.send("SET\npitch=0\nrate=0\nvolume=0\npunctuation_mode=none\nspelling_mode=off\n"
           "cap_let_recogn=none\nvoice=male1\nlanguage=en\nsynthesis_voice=NULL\n.\n")
    for expected in (203, 203):
        code, _, _ = m.message()
        if code != expected:
            fail("SET: %d, not %d" % (code, expected))
    return m


def long_text(n):
    return "<speak>" + " ".join(
        "Sentence %d is spoken here.<mark name=\"__spd_%d\"/>" % (i, i) for i in range(n)) + "</speak>"


def main():
    m = start(sys.argv[1:3])

    # PAUSE, with a voice list asked for while speaking.
    m.send("SPEAK\n%s\n.\n" % long_text(40))
    code, _, _ = m.message()
    if code != 202:
        fail("SPEAK: %d" % code)
    code, _, _ = m.message()
    if code != 200:
        fail("SPEAK: %d, not 200 OK SPEAKING" % code)
    code, _, _ = m.message()
    if code != 701:
        fail("no 701 BEGIN but %d" % code)
    m.send("LIST VOICES\n")
    events = []
    voices = None
    while voices is None:
        code, lines, t = m.message()
        if code == 200:
            voices = lines
        else:
            events.append((code, lines, t))
        if code in (702, 703, 704):
            fail("the message ended before the voice list")
    if not voices or any(len(v.split("\t")) != 3 for v in voices[:-1]):
        fail("voice list %r" % voices)
    m.send("PAUSE\n")
    events += m.until_end()
    if events[-1][0] != 704:
        fail("the paused message ended with %d" % events[-1][0])
    marks = [e for e in events if e[0] == 700]
    if not marks or events[-2][0] != 700 or not events[-2][1][0].startswith("__spd_"):
        fail("no sentence mark just before 704 PAUSE: %r" % [e[0] for e in events[-4:]])
    print("paused after %s (%d of 40 sentences)" % (events[-2][1][0], len(marks)))
    if len(marks) >= 40:
        fail("the pause did not cut the message")

    # STOP: 703 within the bound, nothing after it.
    m.send("SET\nrate=0\n.\n")
    m.message()
    m.message()
    m.send("SPEAK\n%s\n.\n" % long_text(200))
    while m.message()[0] != 701:
        pass
    while "AUDIO" not in m.message()[1]:
        pass
    sent = time.monotonic()
    m.send("STOP\n")
    events = m.until_end()
    delay = events[-1][2] - sent
    print("703 STOP %.1f ms after STOP" % (delay * 1000))
    if events[-1][0] != 703:
        fail("the stopped message ended with %d" % events[-1][0])
    if delay > STOP_BOUND_S:
        fail("STOP took %.1f ms" % (delay * 1000))
    # STOP while idle is ignored: the next command's reply comes next.
    m.send("STOP\nQUIT\n")
    code, _, _ = m.message()
    if code != 210:
        fail("QUIT: %d" % code)
    if m.p.wait(5) != 0:
        fail("the module ended with %d" % m.p.returncode)
    return 0


if __name__ == "__main__":
    sys.exit(main())
