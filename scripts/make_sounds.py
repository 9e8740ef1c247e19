#!/usr/bin/env python3
"""Writes the game's short sound clips (click, win, lose) as 16-bit mono WAV files.

The clips are synthesised here from sine tones with simple envelopes, so the output is the same on
every run. Usage: scripts/make_sounds.py [OUTPUT_FOLDER]   (default: assets/sounds)
"""

import math
import pathlib
import struct
import sys
import wave

RATE = 22050


def tone(freq, seconds, volume=0.5, attack=0.005, release=0.05, harmonics=(1.0, 0.3, 0.1), vibrato=0.0):
    """One note: a few harmonics, a linear attack and an exponential-ish release."""
    n = int(seconds * RATE)
    out = []
    phase = 0.0
    for i in range(n):
        t = i / RATE
        f = freq * (1.0 + vibrato * math.sin(2 * math.pi * 6.0 * t))
        phase += 2 * math.pi * f / RATE
        s = sum(a * math.sin(phase * (k + 1)) for k, a in enumerate(harmonics))
        s /= sum(harmonics)
        env = min(1.0, t / attack) if attack > 0 else 1.0
        left = seconds - t
        if left < release:
            env *= max(0.0, left / release) ** 2
        out.append(volume * env * s)
    return out


def click():
    n = int(0.045 * RATE)
    out = []
    for i in range(n):
        t = i / RATE
        env = math.exp(-t * 140.0)
        out.append(0.6 * env * (math.sin(2 * math.pi * 1800.0 * t) + 0.4 * math.sin(2 * math.pi * 3600.0 * t)) / 1.4)
    return out


def win():
    notes = [(523.25, 0.11), (659.25, 0.11), (783.99, 0.11), (1046.50, 0.42)]
    out = []
    for freq, length in notes:
        out += tone(freq, length, volume=0.45, release=0.04 if length < 0.2 else 0.3)
    return out


def lose():
    notes = [(392.00, 0.18), (369.99, 0.18), (349.23, 0.18), (329.63, 0.55)]
    out = []
    for freq, length in notes:
        out += tone(freq, length, volume=0.45, release=0.05 if length < 0.3 else 0.4,
                    harmonics=(1.0, 0.5, 0.25), vibrato=0.01 if length > 0.3 else 0.0)
    return out


def write(path, samples):
    with wave.open(str(path), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", max(-32767, min(32767, int(round(s * 32767))))) for s in samples))


def main():
    folder = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "assets/sounds")
    folder.mkdir(parents=True, exist_ok=True)
    for name, make in (("click", click), ("win", win), ("lose", lose)):
        write(folder / f"{name}.wav", make())
        print(folder / f"{name}.wav")


if __name__ == "__main__":
    main()
