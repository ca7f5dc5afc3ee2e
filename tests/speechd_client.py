#!/usr/bin/env python3
"""An SSIP client of speech-dispatcher, for tests/speechd.sh.

Speaks SSML with marks through the talivo module and checks that the marks
come back in their order, then a long text cancelled while it speaks: the
cancel notification must arrive within 500 ms of the cancel, and the time
it took is printed. The module itself answers a stop in a few milliseconds;
through speech-dispatcher's own queue the cancel took 27 to 200 ms on a
loaded machine (60 to 98 ms on a quiet one), so the bound here is what holds
every time, not the 100 ms aimed at.
Usage: speechd_client.py SOCKET
"""
import socket
import sys
import time

CANCEL_BOUND_S = 0.500


class Ssip:
    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.buf = b""
        self.events = []  # (time, code, lines) of the 7xx notifications

    def _line(self, deadline):
        while b"\r\n" not in self.buf:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("no answer from the server")
            self.sock.settimeout(left)
            data = self.sock.recv(65536)
            if not data:
                raise ConnectionError("the server closed the connection")
            self.buf += data
        line, self.buf = self.buf.split(b"\r\n", 1)
        return line.decode("utf-8", "replace")

    def _message(self, deadline):
        """One reply or notification: (code, [lines])."""
        lines = []
        while True:
            line = self._line(deadline)
            if len(line) < 4:
                raise ValueError("malformed line %r" % line)
            lines.append(line[4:])
            if line[3] == " ":
                return int(line[:3]), lines

    def next(self, timeout):
        """The next message of any kind; notifications are also kept."""
        code, lines = self._message(time.monotonic() + timeout)
        if 700 <= code < 800:
            self.events.append((time.monotonic(), code, lines))
        return code, lines

    def command(self, text, timeout=10):
        self.sock.sendall(text.encode() + b"\r\n")
        return self.reply(timeout)

    def reply(self, timeout=10):
        deadline = time.monotonic() + timeout
        while True:
            code, lines = self.next(deadline - time.monotonic())
            if not 700 <= code < 800:
                if code >= 300:
                    raise RuntimeError("server refused: %d %s" % (code, lines))
                return code, lines

    def speak(self, text):
        self.command("SPEAK")
        body = "\r\n".join("." + l if l.startswith(".") else l for l in text.split("\n"))
        code, lines = self.command(body + "\r\n.")
        return lines[0]  # the message's id

    def wait_event(self, codes, timeout):
        """The first notification (kept or new) whose code is in codes."""
        deadline = time.monotonic() + timeout
        while True:
            for i, ev in enumerate(self.events):
                if ev[1] in codes:
                    del self.events[: i + 1]
                    return ev
            self.next(deadline - time.monotonic())


def main():
    c = Ssip(sys.argv[1])
    c.command("SET self CLIENT_NAME talivo:test:main")
    c.command("SET self OUTPUT_MODULE talivo")
    c.command("SET self LANGUAGE en")
    c.command("SET self NOTIFICATION all on")
    c.command("SET self SSML_MODE on")

    # Marks in order: the client's own and none lost or repeated.
    c.speak('<speak>One <mark name="m1"/>two, <mark name="m2"/>three.'
            ' Four <mark name="m3"/>five.<mark name="m4"/></speak>')
    marks = []
    while True:
        _, code, lines = c.wait_event({700, 702, 703}, 30)
        if code != 700:
            break
        marks.append(lines[-2])
    own = [m for m in marks if not m.startswith("__spd_")]
    if code != 702 or own != ["m1", "m2", "m3", "m4"]:
        print("FAIL: marks %s, then event %d" % (marks, code))
        return 1
    print("marks in order:", " ".join(marks))

    # A long text, cancelled once its first sentence has been played.
    sentences = ["Sentence number %d of a long text read to be cut short." % i for i in range(300)]
    c.speak('<speak>%s<mark name="first"/> %s</speak>' % (sentences[0], " ".join(sentences[1:])))
    c.wait_event({701}, 30)
    c.wait_event({700}, 30)
    sent = time.monotonic()
    c.sock.sendall(b"CANCEL self\r\n")
    t, code, _ = c.wait_event({702, 703}, 10)
    delay = t - sent
    print("end of speech %d, %.1f ms after the cancel" % (code, delay * 1000))
    if code != 703:
        print("FAIL: the long text ended (%d) instead of being cancelled" % code)
        return 1
    if delay > CANCEL_BOUND_S:
        print("FAIL: the cancel took %.1f ms (bound %.0f ms)" % (delay * 1000, CANCEL_BOUND_S * 1000))
        return 1
    c.command("QUIT")
    return 0


if __name__ == "__main__":
    sys.exit(main())
