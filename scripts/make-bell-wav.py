#!/usr/bin/env python3
"""Writes the alarm bell sound: one second of a struck bell (a 1200 Hz tone
with an inharmonic partial, fading out), 16-bit mono PCM at 22050 Hz. The
client plays it in a loop while an alarm rings.

    make-bell-wav.py OUTPUT.wav
"""

import math
import struct
import sys
import wave

RATE = 22050
SECONDS = 1.0
FUNDAMENTAL_HZ = 1200.0
PARTIALS = ((1.0, 0.55), (2.76, 0.25), (5.40, 0.08))  # frequency factor, amplitude
DECAY_S = 0.30
ATTACK_S = 0.004


def samples():
    for n in range(int(RATE * SECONDS)):
        t = n / RATE
        envelope = min(1.0, t / ATTACK_S) * math.exp(-t / DECAY_S)
        value = sum(a * math.sin(2 * math.pi * FUNDAMENTAL_HZ * f * t) for f, a in PARTIALS)
        yield max(-32767, min(32767, int(value * envelope * 32767)))


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: make-bell-wav.py OUTPUT.wav\n")
        return 2
    with wave.open(argv[1], "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b"".join(struct.pack("<h", s) for s in samples()))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
