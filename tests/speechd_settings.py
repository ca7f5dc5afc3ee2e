#!/usr/bin/env python3
"""sd_talivo's rate reaches the message it was set for: one sentence
spoken again and again with the rate changed between the messages (as a
screen reader changes it) must give as many samples each time it is spoken
at the same rate, the fastest rate well under half the samples of the
normal one, the rate -50 over 1.4 times as many.
Usage: speechd_settings.py SD_TALIVO CONFIG
"""
import sys

from speechd_module import fail, start


def speak(m, settings):
    """The number of samples of one message spoken with the settings."""
    m.send("SET\n%s\n.\n" % "\n".join(settings))
    m.message()
    m.message()
    m.send("SPEAK\n<speak>Hello world, this is talivo.</speak>\n.\n")
    count = 0
    while True:
        code, lines, _ = m.message()
        for l in lines:
            if l.startswith("num_samples="):
                count += int(l.split("=")[1])
        if code in (702, 703, 704):
            if code != 702:
                fail("the message ended with %d" % code)
            return count


def main():
    m = start(sys.argv[1:3])
    rows = []
    for rate in (0, 100, 0, 100, -50, 0):
        rows.append((rate, speak(m, ["rate=%d" % rate])))
    print("samples by rate:", rows)
    normal = rows[0][1]
    for rate, count in rows:
        if rate == 0 and count != normal:
            fail("rate 0 gave %d samples, then %d" % (normal, count))
        if rate == 100 and not 0 < count < 0.45 * normal:
            fail("rate 100 gave %d samples, rate 0 %d" % (count, normal))
        if rate == -50 and not count > 1.4 * normal:
            fail("rate -50 gave %d samples, rate 0 %d" % (count, normal))
    m.send("QUIT\n")
    m.message()
    return 0


if __name__ == "__main__":
    sys.exit(main())
