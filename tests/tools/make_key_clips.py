#!/usr/bin/python3
"""Keyed clips for the key-in-use checks, written into OUT with a labels.tsv.

Loops of 2 and 4 bars at 70..175 BPM in a major or a minor key: a bass line that leans on the tonic
(a sub-bass sine, or a bright saw with its harmonics), chords of a common progression of pop and
electronic music (pads or plucks), sometimes drums; a few clips hold only the bass line, or only
the chords, or only a lead line over the chords' tones. Tonics over all twelve pitch classes,
tunings up to 30 cents off A440. Each clip is named neutrally; some get a copy named by convention
("Loop_124_Am") or tagged with the key (ID3 TKEY, Vorbis INITIALKEY).
Everything comes from a seeded generator: the same clips on every machine.

labels.tsv columns: file, bpm, key ("A minor"), kind (full, bass, chords, melody), named (1 when
the name states the key), tagged (1 when the tags do).

Usage: make_key_clips.py OUT [--small] [--seed=N]   (needs numpy, mutagen, lame, oggenc)
"""
import math
import os
import subprocess
import sys
import wave

import numpy as np

RATE = 44100
NAMES = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]
# Scale degrees in semitones above the tonic.
MAJOR = [0, 2, 4, 5, 7, 9, 11]
MINOR = [0, 2, 3, 5, 7, 8, 10]
# Progressions as scale degrees (0 = the tonic's chord), each chord one bar or half a bar.
# Most start on the tonic's chord, as loops do; the last two of each mode start away from it and
# reach the tonic by a cadence, so that the opening alone cannot name the key.
PROGRESSIONS = {
    0: [[0, 4, 5, 3], [0, 3, 4, 4], [0, 5, 3, 4], [0, 0, 3, 4],    # I-V-vi-IV, I-IV-V-V, I-vi-IV-V, I-I-IV-V
        [3, 4, 0, 0], [1, 4, 0, 0]],                               # IV-V-I-I, ii-V-I-I
    1: [[0, 5, 2, 6], [0, 3, 4, 0], [0, 6, 5, 6], [0, 3, 0, 4],    # i-VI-III-VII, i-iv-v-i, i-VII-VI-VII, i-iv-i-v
        [3, 4, 0, 0], [5, 6, 0, 0]],                               # iv-v-i-i, VI-VII-i-i
}


def hz(midi, cents):
    return 440.0 * 2.0 ** ((midi - 69 + cents / 100.0) / 12.0)


def tone(freq, seconds, kind, vel, rng):
    n = int(seconds * RATE)
    t = np.arange(n) / RATE
    if kind == "sub":
        x = np.sin(2 * np.pi * freq * t)
        env = np.minimum(1.0, t / 0.01) * np.minimum(1.0, (seconds - t) / 0.02)
    elif kind == "saw":
        x = sum(np.sin(2 * np.pi * freq * h * t) / h for h in range(1, 12) if freq * h < 8000)
        env = np.minimum(1.0, t / 0.005) * np.exp(-t / 0.6)
    elif kind == "pad":
        x = sum(np.sin(2 * np.pi * freq * h * t + rng.uniform(0, 6.28)) / h ** 1.5 for h in range(1, 6))
        env = np.minimum(1.0, t / 0.08) * np.minimum(1.0, np.maximum(0.0, seconds - t) / 0.1)
    else:  # pluck
        x = sum(np.sin(2 * np.pi * freq * h * t) / h ** 2 for h in range(1, 8) if freq * h < 10000)
        env = np.exp(-t / 0.25)
    return vel * x * env


def add(out, at_sec, x):
    i = max(0, int(round(at_sec * RATE)))
    n = min(len(x), len(out) - i)
    if n > 0:
        out[i:i + n] += x[:n]


def drums(out, bpm, beats, rng):
    beat = 60.0 / bpm
    for b in range(beats):
        n = int(0.3 * RATE)
        t = np.arange(n) / RATE
        f = 45 + 70 * np.exp(-t / 0.03)
        add(out, b * beat, 0.8 * np.sin(2 * np.pi * np.cumsum(f) / RATE) * np.exp(-t / 0.1))
        if b % 2 == 1:
            m = int(0.2 * RATE)
            add(out, b * beat, 0.3 * np.diff(rng.standard_normal(m + 1)) * np.exp(-np.arange(m) / RATE / 0.06))
        m = int(0.05 * RATE)
        add(out, (b + 0.5) * beat, 0.06 * np.diff(np.diff(rng.standard_normal(m + 2))) * np.exp(-np.arange(m) / RATE / 0.015))


def render(tonic, mode, bpm, bars, kind, rng):
    scale = MAJOR if mode == 0 else MINOR
    prog = PROGRESSIONS[mode][int(rng.integers(len(PROGRESSIONS[mode])))]
    cents = float(rng.uniform(-30, 30))
    beat = 60.0 / bpm
    length = bars * 4 * beat
    out = np.zeros(int(round(length * RATE)))
    bass_kind = "sub" if rng.random() < 0.5 else "saw"
    chord_kind = "pad" if rng.random() < 0.5 else "pluck"
    # Bass octave: the tonic between E1 and D#2 (28..78 Hz), as electronic basses sit.
    bass_root = 28 + (tonic - 4) % 12
    chord_root = 48 + tonic if tonic < 7 else 36 + tonic
    chords_per_bar = 1 if rng.random() < 0.6 else 2
    step = 4 * beat / chords_per_bar
    for c in range(bars * chords_per_bar):
        degree = prog[c % len(prog)]
        root = scale[degree]
        notes = [root, scale[(degree + 2) % 7] + (12 if (degree + 2) >= 7 else 0),
                 scale[(degree + 4) % 7] + (12 if (degree + 4) >= 7 else 0)]
        start = c * step
        if kind in ("full", "chords"):
            for n in notes:
                if chord_kind == "pad":
                    add(out, start, tone(hz(chord_root + n, cents), step, "pad", 0.3, rng))
                else:
                    for k in range(int(round(step / (beat / 2)))):
                        add(out, start + k * beat / 2, tone(hz(chord_root + n + (12 if k % 3 == 2 else 0), cents),
                                                             beat / 2, "pluck", 0.25, rng))
        if kind == "melody":
            # A lead alone: quarter notes on the chord's tones, now and then a passing step of the scale.
            for k in range(int(round(step / beat))):
                r = rng.random()
                tone_of = notes[int(rng.integers(3))] if r < 0.75 else scale[int(rng.integers(7))]
                add(out, start + k * beat, tone(hz(chord_root + 12 + tone_of, cents), beat * 0.95, "pluck", 0.3, rng))
        if kind in ("full", "bass"):
            # Eighth notes on the chord's root, an octave jump or a passing fifth now and then.
            for k in range(int(round(step / (beat / 2)))):
                r = rng.random()
                n = root + (12 if r < 0.15 else 7 if r < 0.25 else 0)
                add(out, start + k * beat / 2, tone(hz(bass_root + n, cents), beat / 2 * 0.9, bass_kind, 0.4, rng))
    if kind == "full" and rng.random() < 0.6:
        drums(out, bpm, bars * 4, rng)
    return out


def write_wav(path, samples):
    peak = np.max(np.abs(samples)) or 1.0
    data = (np.clip(samples / peak * 0.8, -1, 1) * 32767).astype("<i2")
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(data.tobytes())


def key_label(tonic, mode):
    return "%s %s" % (NAMES[tonic], "minor" if mode else "major")


def short_key(tonic, mode):
    return NAMES[tonic] + ("m" if mode else "")


def tag_copy(wav, out_dir, stem, fmt, key):
    path = os.path.join(out_dir, stem + "." + fmt)
    quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    if fmt == "mp3":
        subprocess.run(["lame", "--quiet", "-b", "192", "--tv", "TKEY=" + key, wav, path], **quiet)
    else:
        subprocess.run(["oggenc", "-Q", "-c", "INITIALKEY=" + key, "-o", path, wav], **quiet)
    return path


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    small = "--small" in sys.argv
    seeds = [a.split("=", 1)[1] for a in sys.argv[2:] if a.startswith("--seed=")]
    os.makedirs(out, exist_ok=True)
    rng = np.random.default_rng(int(seeds[0]) if seeds else 4711)
    rows = []
    count = 24 if small else 72
    for i in range(count):
        tonic = i % 12
        mode = int(rng.integers(2))
        kind = "bass" if i % 8 == 3 else "chords" if i % 8 == 6 else "melody" if i % 8 == 5 else "full"
        bpm = float(round(rng.uniform(70, 175)))
        bars = [2, 4][i % 2]
        clip = render(tonic, mode, bpm, bars, kind, rng)
        stem = "key_%03d" % i
        wav = os.path.join(out, stem + ".wav")
        write_wav(wav, clip)
        label = key_label(tonic, mode)
        rows.append((stem + ".wav", bpm, label, kind, 0, 0))
        if i % 4 == 0:
            named = "Loop_%d_%s_%03d" % (bpm, short_key(tonic, mode) + ("" if mode else "maj"), i)
            os.link(wav, os.path.join(out, named + ".wav"))
            rows.append((named + ".wav", bpm, label, kind, 1, 0))
        if i % 6 == 1:
            tagged = tag_copy(wav, out, "tagged_%03d" % i, ["mp3", "ogg"][i % 2], short_key(tonic, mode))
            rows.append((os.path.basename(tagged), bpm, label, kind, 0, 1))
    with open(os.path.join(out, "labels.tsv"), "w") as f:
        f.write("file\tbpm\tkey\tkind\tnamed\ttagged\n")
        for r in rows:
            f.write("%s\t%g\t%s\t%s\t%d\t%d\n" % r)


if __name__ == "__main__":
    main()
