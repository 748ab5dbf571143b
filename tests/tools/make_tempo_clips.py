#!/usr/bin/python3
"""Drum clips with known tempos for the tempo-in-use checks, written into OUT with a labels.tsv.

Loops of 1, 2 and 4 bars at 70..180 BPM (kick, snare, hats, ghost notes, swing, a few ms of
padding), in four and in three, and (not with --small) loops whose octave a tempo prior gets
wrong: slow grooves with hats in sixteenths (straight, or heavily swung), fast breaks, half-time
grooves labelled at the fast tempo (hats in eighths or sixteenths with rolls, a break with ghost
notes), one-bar breaks cut 1.5 to 4.5 % long or short, and loops on triplet eighths (shuffles,
six-eight, waltzes; 1, 2 and 4 bars) and in fives and sevens (5/4, 5/8, 7/4, 7/8, 15/16 at the
quarter's tempo; 2 and 4 bars); arbitrary 2..5 s excerpts of longer performances; each loop named
neutrally and, for some, by the naming conventions of sample packs; tagged copies in every format.
Everything comes from a seeded generator: the same clips on every machine.

labels.tsv columns: file, bpm (the true tempo), kind (loop, triple, excerpt, octave, break, triplets, odd), named (1 when the
name states the tempo), tagged (1 when the tags do), stated (the stated tempo, 0 when none).

Usage: make_tempo_clips.py OUT [--small] [--seed=N]   (needs numpy, mutagen, sox, lame, flac, oggenc)
"""
import math
import os
import subprocess
import sys
import wave

import numpy as np

RATE = 44100


def kick(rng, vel):
    n = int(0.35 * RATE)
    t = np.arange(n) / RATE
    freq = 45 + 75 * np.exp(-t / 0.035)
    phase = 2 * np.pi * np.cumsum(freq) / RATE
    body = np.sin(phase) * np.exp(-t / 0.12)
    click = rng.standard_normal(n) * np.exp(-t / 0.003) * 0.3
    return vel * 0.9 * (body + click)


def noise_burst(rng, seconds, decay, a):
    n = int(seconds * RATE)
    t = np.arange(n) / RATE
    # First differences of noise are a cheap highpass; twice for the hats.
    x = rng.standard_normal(n + 2)
    for _ in range(a):
        x = np.diff(x)
    return x[:n] * np.exp(-t / decay)


def snare(rng, vel):
    n = int(0.25 * RATE)
    t = np.arange(n) / RATE
    tone = np.sin(2 * np.pi * 190 * t) * np.exp(-t / 0.05)
    return vel * 0.6 * (0.6 * tone + 0.5 * noise_burst(rng, 0.25, 0.07, 1))


def hat(rng, vel, open_hat=False):
    # Mixed well below the kick and snare, as in a finished loop.
    return vel * 0.12 * noise_burst(rng, 0.3 if open_hat else 0.08, 0.12 if open_hat else 0.02, 2)


def bass(note_hz, seconds, vel):
    n = int(seconds * RATE)
    t = np.arange(n) / RATE
    env = np.minimum(1.0, t / 0.005) * np.exp(-t / 0.4)
    return vel * 0.35 * np.sin(2 * np.pi * note_hz * t) * env


# Where each style is played, BPM: 70..180 in all. A half-time loop is labelled at its hats' and
# kick's tempo, its snare falling once a bar.
STYLE_TEMPOS = {"house": (112, 132), "break": (85, 180), "hiphop": (70, 100), "halftime": (130, 150),
                "triple": (70, 180), "slowsixteenths": (66, 92), "fastbreak": (160, 180), "trap": (130, 172),
                "swungsixteenths": (68, 92), "trapsixteenths": (130, 150), "halftimebreak": (160, 178)}


# Patterns: per step of a sixteenth (twelve steps a bar in three), what plays and how loud.
def pattern(style, steps, rng):
    hits = []
    for s in range(steps):
        beat_step = s % 4 == 0
        if style == "house":
            if beat_step:
                hits.append((s, "kick", 1.0))
            if s % 8 == 4:
                hits.append((s, "snare", 0.9))
            if s % 4 == 2:
                hits.append((s, "hat", 0.8))
            elif rng.random() < 0.5:
                hits.append((s, "hat", 0.35))
        elif style == "break":
            if s % 16 in (0, 10) or (s % 16 == 6 and rng.random() < 0.5):
                hits.append((s, "kick", 1.0))
            if s % 8 == 4:
                hits.append((s, "snare", 1.0))
            elif s % 16 in (7, 9, 15) and rng.random() < 0.7:
                hits.append((s, "snare", 0.25))  # ghost notes
            if s % 2 == 0:
                hits.append((s, "hat", 0.7 if beat_step else 0.45))
        elif style == "hiphop":
            if s % 16 in (0, 7, 8) or (s % 16 == 11 and rng.random() < 0.6):
                hits.append((s, "kick", 0.95))
            if s % 8 == 4:
                hits.append((s, "snare", 0.95))
            elif s % 16 == 14 and rng.random() < 0.5:
                hits.append((s, "snare", 0.2))
            if s % 2 == 0:
                hits.append((s, "hat", 0.7 if beat_step else 0.4))
        elif style == "halftime":
            # Snare on the third beat only: the feel is half the tempo.
            if s % 16 in (0, 3, 10):
                hits.append((s, "kick", 1.0))
            if s % 16 == 8:
                hits.append((s, "snare", 1.0))
            if s % 2 == 0:
                hits.append((s, "hat", 0.5))
            elif rng.random() < 0.3:
                hits.append((s, "hat", 0.25))
        elif style == "slowsixteenths":
            # A slow groove whose hats run in sixteenths: twice the tempo is one hat away.
            if s % 16 in (0, 7, 10) or (s % 16 == 3 and rng.random() < 0.5):
                hits.append((s, "kick", 1.0))
            if s % 8 == 4:
                hits.append((s, "snare", 1.0))
            hits.append((s, "hat", 0.7 if s % 2 == 0 else 0.45))
        elif style == "fastbreak":
            # Kick and snare alternate on the beats, hats in eighths: read at half speed by a prior.
            if s % 16 in (0, 10):
                hits.append((s, "kick", 1.0))
            if s % 8 == 4:
                hits.append((s, "snare", 1.0))
            if s % 2 == 0:
                hits.append((s, "hat", 0.5))
        elif style == "trap":
            # Half-time: the snare once a bar, kicks between, hats in eighths with rolls.
            if s % 16 in (0, 6, 11):
                hits.append((s, "kick", 1.0))
            if s % 16 == 8:
                hits.append((s, "snare", 1.0))
            if s % 2 == 0 or rng.random() < 0.25:
                hits.append((s, "hat", 0.5))
        elif style == "swungsixteenths":
            # A slow groove whose hats run in sixteenths, played with a heavy swing (render's swing
            # moves every other sixteenth late): the late ones fall near the level's thirty-seconds.
            if s % 16 in (0, 6, 10) or (s % 16 == 13 and rng.random() < 0.5):
                hits.append((s, "kick", 1.0))
            if s % 8 == 4:
                hits.append((s, "snare", 1.0))
            elif s % 16 == 15 and rng.random() < 0.5:
                hits.append((s, "snare", 0.25))
            hits.append((s, "hat", 0.7 if s % 2 == 0 else 0.4))
        elif style == "trapsixteenths":
            # Half-time with hats in sixteenths and rolls of thirty-seconds now and then.
            if s % 16 in (0, 7, 11):
                hits.append((s, "kick", 1.0))
            if s % 16 == 8:
                hits.append((s, "snare", 1.0))
            hits.append((s, "hat", 0.55 if s % 2 == 0 else 0.35))
            if s % 4 == 3 and rng.random() < 0.3:
                hits.append((s + 0.5, "hat", 0.3))
        elif style == "halftimebreak":
            # A fast break with its snare once a bar and ghost notes on the sixteenths.
            if s % 16 in (0, 10) or (s % 16 == 3 and rng.random() < 0.5):
                hits.append((s, "kick", 1.0))
            if s % 16 == 8:
                hits.append((s, "snare", 1.0))
            elif s % 2 == 1 and rng.random() < 0.35:
                hits.append((s, "snare", 0.2))
            if s % 2 == 0:
                hits.append((s, "hat", 0.5))
        elif style == "triple":
            if s % 12 == 0:
                hits.append((s, "kick", 1.0))
            if s % 12 in (4, 8):
                hits.append((s, "snare", 0.8))
            if s % 2 == 0:
                hits.append((s, "hat", 0.5))
    return hits


def render(bpm, bars, style, swing, rng, seconds=None, with_bass=False):
    """A performance of `bars` bars (or at least `seconds`), as float samples from beat 0."""
    beats_per_bar = 3 if style == "triple" else 4
    steps_per_bar = 4 * beats_per_bar
    step_sec = 60.0 / bpm / 4
    if seconds is not None:
        bars = int(math.ceil(seconds / (beats_per_bar * 60.0 / bpm))) + 1
    total = bars * steps_per_bar
    length = int(round(total * step_sec * RATE)) + int(0.5 * RATE)
    out = np.zeros(length)
    notes = [55.0, 65.4, 73.4, 49.0]
    for bar in range(bars):
        hits = pattern(style, steps_per_bar, rng)
        # A fill on the last bar of a longer loop: snares on the last four sixteenths.
        if bars >= 2 and bar == bars - 1 and rng.random() < 0.5:
            hits = [h for h in hits if h[0] < steps_per_bar - 4]
            hits += [(s, "snare", 0.5 + 0.1 * (s % 4)) for s in range(steps_per_bar - 4, steps_per_bar)]
        for step, sound, vel in hits:
            when = (bar * steps_per_bar + step) * step_sec
            if step % 2 == 1:
                when += swing * 2 * step_sec
            when += rng.normal(0, 0.002)  # a player's few ms
            vel *= 1.0 + rng.normal(0, 0.08)
            if sound == "kick":
                x = kick(rng, vel)
            elif sound == "snare":
                x = snare(rng, vel)
            else:
                x = hat(rng, vel, open_hat=rng.random() < 0.08)
            i = max(0, int(round(when * RATE)))
            n = min(len(x), length - i)
            if n > 0:
                out[i:i + n] += x[:n]
        if with_bass:
            for beat in range(beats_per_bar):
                i = int(round((bar * beats_per_bar + beat) * 4 * step_sec * RATE))
                x = bass(notes[(bar + beat // 2) % 4], 4 * step_sec, 0.8)
                n = min(len(x), length - i)
                if n > 0:
                    out[i:i + n] += x[:n]
    return out, beats_per_bar


# Grooves on triplet eighths (three steps a beat), BPM of the beat: a shuffle in four, six-eight
# counted in dotted quarters (two beats a bar), a waltz with its hats on the triplets.
TRIPLET_TEMPOS = {"shuffle": (70, 150), "sixeight": (66, 95), "waltz": (70, 180)}


def render_triplets(bpm, bars, style, rng):
    """`bars` bars of a triplet groove, as float samples from beat 0, and its beats a bar."""
    beats_per_bar = {"shuffle": 4, "sixeight": 2, "waltz": 3}[style]
    steps = 3 * beats_per_bar
    step_sec = 60.0 / bpm / 3
    length = int(round(bars * steps * step_sec * RATE)) + int(0.5 * RATE)
    out = np.zeros(length)
    for bar in range(bars):
        hits = []
        for s in range(steps):
            beat, third = divmod(s, 3)
            if style == "shuffle":
                if third == 0 and beat % 2 == 0:
                    hits.append((s, "kick", 1.0))
                if third == 2 and beat == 1 and rng.random() < 0.5:
                    hits.append((s, "kick", 0.7))
                if third == 0 and beat % 2 == 1:
                    hits.append((s, "snare", 0.9))
                if third != 1:
                    hits.append((s, "hat", 0.7 if third == 0 else 0.45))
            elif style == "sixeight":
                if s == 0:
                    hits.append((s, "kick", 1.0))
                if s == 3:
                    hits.append((s, "snare", 0.9))
                if s == 5 and rng.random() < 0.5:
                    hits.append((s, "kick", 0.6))
                hits.append((s, "hat", 0.7 if third == 0 else 0.4))
            else:
                if s == 0:
                    hits.append((s, "kick", 1.0))
                if third == 0 and beat > 0:
                    hits.append((s, "snare", 0.8))
                if third != 1:
                    hits.append((s, "hat", 0.5))
        for step, sound, vel in hits:
            when = (bar * steps + step) * step_sec + rng.normal(0, 0.002)
            vel *= 1.0 + rng.normal(0, 0.08)
            x = kick(rng, vel) if sound == "kick" else snare(rng, vel) if sound == "snare" else hat(rng, vel)
            i = max(0, int(round(when * RATE)))
            n = min(len(x), length - i)
            if n > 0:
                out[i:i + n] += x[:n]
    return out, beats_per_bar


# Loops in fives and sevens on sixteenths, labelled at the quarter note: per metre the sixteenths
# a bar, where the kicks and the snares fall (hats on the eighths).
ODD_METRES = {"5/4": (20, (0, 8, 12), (4, 16)), "7/8": (14, (0, 8), (4, 12)), "5/8": (10, (0,), (4, 6)),
              "15/16": (15, (0, 8), (4, 12)), "7/4": (28, (0, 8, 16), (4, 12, 20, 24))}


def render_odd(bpm, bars, metre, rng):
    """`bars` bars in `metre`, as float samples from beat 0, and its sixteenths a bar."""
    steps, kicks, snares = ODD_METRES[metre]
    step_sec = 15.0 / bpm
    length = int(round(bars * steps * step_sec * RATE)) + int(0.5 * RATE)
    out = np.zeros(length)
    for bar in range(bars):
        for s in range(steps):
            hits = [("kick", 1.0)] if s in kicks else []
            hits += [("snare", 0.9)] if s in snares else []
            hits += [("hat", 0.6 if s % 4 == 0 else 0.4)] if s % 2 == 0 else []
            for sound, vel in hits:
                when = (bar * steps + s) * step_sec + rng.normal(0, 0.002)
                vel *= 1.0 + rng.normal(0, 0.08)
                x = kick(rng, vel) if sound == "kick" else snare(rng, vel) if sound == "snare" else hat(rng, vel)
                i = max(0, int(round(when * RATE)))
                n = min(len(x), length - i)
                if n > 0:
                    out[i:i + n] += x[:n]
    return out, steps


def padded_loop(perf, loop_sec, rng):
    """`loop_sec` of `perf` with up to 8 ms of silence before and 15 ms after, as loops are cut."""
    return np.concatenate([np.zeros(int(float(rng.uniform(0.0, 0.008)) * RATE)),
                           perf[:int(round(loop_sec * RATE))],
                           np.zeros(int(float(rng.uniform(0.0, 0.015)) * RATE))])


def write_wav(path, samples):
    peak = np.max(np.abs(samples)) or 1.0
    data = (np.clip(samples / peak * 0.8, -1, 1) * 32767).astype("<i2")
    stereo = np.repeat(data[:, None], 2, axis=1)
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(stereo.tobytes())


def tag_copy(wav, out_dir, stem, fmt, bpm):
    """A copy of `wav` in `fmt` whose tags state `bpm`; the file's path."""
    text = ("%.2f" % bpm).rstrip("0").rstrip(".")
    path = os.path.join(out_dir, stem + "." + fmt)
    quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    if fmt == "mp3":
        subprocess.run(["lame", "--quiet", "-b", "192", "--tv", "TBPM=" + text, wav, path], **quiet)
    elif fmt == "flac":
        subprocess.run(["flac", "-s", "-f", "-T", "BPM=" + text, "-o", path, wav], **quiet)
    elif fmt == "ogg":
        subprocess.run(["oggenc", "-Q", "-c", "TEMPO=" + text, "-o", path, wav], **quiet)
    elif fmt in ("wav", "aiff"):
        import mutagen.id3
        if fmt == "wav":
            import shutil
            shutil.copyfile(wav, path)
            from mutagen.wave import WAVE as Kind
        else:
            subprocess.run(["sox", wav, path], **quiet)
            from mutagen.aiff import AIFF as Kind
        f = Kind(path)
        f.add_tags()
        f.tags.add(mutagen.id3.TBPM(encoding=3, text=[text]))
        f.save()
    return path


def conventional_name(rng, bpm, bars, key):
    b = int(round(bpm))
    forms = [
        "Break_%dbpm" % b,
        "Drum Loop %d BPM" % b,
        "bpm%d_drums" % b,
        "Loop_%d_%s" % (b, key),
        "%s_%d_Top_Loop" % (key, b),
        "Perc_%d_%dbars" % (b, bars),
        "Kit_%d_BPM_%s" % (b, key),
    ]
    return forms[int(rng.integers(len(forms)))]


def main():
    out = sys.argv[1]
    small = "--small" in sys.argv
    seeds = [a.split("=", 1)[1] for a in sys.argv[2:] if a.startswith("--seed=")]
    os.makedirs(out, exist_ok=True)
    rng = np.random.default_rng(int(seeds[0]) if seeds else 2323)
    keys = ["Am", "C#m", "Fmin", "Bb", "Gmaj", "D#m", "Emin"]
    styles = ["house", "break", "hiphop", "halftime"]
    rows = []
    count = 24 if small else 72
    formats = ["wav", "aiff", "mp3", "flac", "ogg"]
    for i in range(count):
        triple = i % 6 == 5
        style = "triple" if triple else styles[i % len(styles)]
        bars = [1, 2, 4][i % 3]
        low, high = STYLE_TEMPOS[style]
        bpm = round(float(rng.uniform(low, high)), 2 if i % 4 == 0 else 0)
        swing = float(rng.choice([0.0, 0.0, 0.08, 0.16]))
        perf, beats_per_bar = render(bpm, bars, style, swing, rng)
        loop_sec = bars * beats_per_bar * 60.0 / bpm
        lead = float(rng.uniform(0.0, 0.008))
        trail = float(rng.uniform(0.0, 0.015))
        clip = np.concatenate([np.zeros(int(lead * RATE)), perf[:int(round(loop_sec * RATE))],
                               np.zeros(int(trail * RATE))])
        kind = "triple" if triple else "loop"
        stem = "clip_%03d" % i
        wav = os.path.join(out, stem + ".wav")
        write_wav(wav, clip)
        rows.append((stem + ".wav", bpm, kind, 0, 0, 0))
        if i % 3 == 0:
            named = conventional_name(rng, bpm, bars, keys[i % len(keys)]) + "_%03d" % i
            os.link(wav, os.path.join(out, named + ".wav"))
            rows.append((named + ".wav", bpm, kind, 1, 0, round(bpm)))
        if i % 4 == 1 or (small and i % 3 == 1):
            fmt = formats[(i // 4) % len(formats)] if not small else formats[(i // 3) % len(formats)]
            tagged = tag_copy(wav, out, "tagged_%03d" % i, fmt, bpm)
            rows.append((os.path.basename(tagged), bpm, kind, 0, 1, bpm))
    excerpts = 8 if small else 24
    for i in range(excerpts):
        style = styles[i % len(styles)]
        low, high = STYLE_TEMPOS[style]
        bpm = round(float(rng.uniform(low, high)))
        perf, _ = render(bpm, 0, style, float(rng.choice([0.0, 0.1])), rng, seconds=12.0, with_bass=i % 2 == 0)
        seconds = float(rng.uniform(2.0, 5.0))
        start = float(rng.uniform(0.5, 6.0))
        cut = perf[int(start * RATE):int((start + seconds) * RATE)]
        stem = "cut_%03d.wav" % i
        write_wav(os.path.join(out, stem), cut)
        rows.append((stem, bpm, "excerpt", 0, 0, 0))
    # Loops where a prior centred on 120 BPM picks the wrong octave, made from a generator of their
    # own so that the clips above stay as they were: neutral names, no tags.
    if not small:
        extra = np.random.default_rng((int(seeds[0]) if seeds else 2323) + 1)
        for i in range(24):
            style = ["slowsixteenths", "fastbreak", "trap"][i % 3]
            bars = [1, 2, 4][(i // 3) % 3]
            low, high = STYLE_TEMPOS[style]
            bpm = round(float(extra.uniform(low, high)))
            perf, beats_per_bar = render(bpm, bars, style, float(extra.choice([0.0, 0.08])), extra)
            loop_sec = bars * beats_per_bar * 60.0 / bpm
            clip = padded_loop(perf, loop_sec, extra)
            stem = "octave_%03d.wav" % i
            write_wav(os.path.join(out, stem), clip)
            rows.append((stem, bpm, "octave", 0, 0, 0))
        # Half-time and double-time feels from a generator of their own too: a slow groove with swung
        # sixteenths, fast grooves with the snare once a bar (hats in sixteenths and rolls, a break
        # with ghost notes).
        feel = np.random.default_rng((int(seeds[0]) if seeds else 2323) + 2)
        for i in range(12):
            style = ["swungsixteenths", "trapsixteenths", "halftimebreak"][i % 3]
            bars = [1, 2, 4][(i // 3) % 3]
            low, high = STYLE_TEMPOS[style]
            bpm = round(float(feel.uniform(low, high)))
            swing = 0.16 if style == "swungsixteenths" else float(feel.choice([0.0, 0.06]))
            perf, beats_per_bar = render(bpm, bars, style, swing, feel)
            loop_sec = bars * beats_per_bar * 60.0 / bpm
            clip = padded_loop(perf, loop_sec, feel)
            stem = "feel_%03d.wav" % i
            write_wav(os.path.join(out, stem), clip)
            rows.append((stem, bpm, "octave", 0, 0, 0))
        # Short breaks cut a little long or short of their bar (1.4 to 3 s): not loops.
        for i in range(12):
            style = ["break", "house", "hiphop"][i % 3]
            low, high = STYLE_TEMPOS[style]
            bpm = round(float(extra.uniform(max(low, 82), high)))
            perf, beats_per_bar = render(bpm, 2, style, float(extra.choice([0.0, 0.08])), extra)
            bar_sec = beats_per_bar * 60.0 / bpm
            off = float(extra.uniform(0.015, 0.045)) * (1 if i % 2 == 0 else -1)
            clip = perf[:int(round(bar_sec * (1.0 + off) * RATE))]
            stem = "short_%03d.wav" % i
            write_wav(os.path.join(out, stem), clip)
            rows.append((stem, bpm, "break", 0, 0, 0))
        # Triplet grooves of 1, 2 and 4 bars (shuffles, six-eight, waltzes), from a generator of their
        # own: another count of their beats lies 3:2 or 2:3 away.
        triplets = np.random.default_rng((int(seeds[0]) if seeds else 2323) + 2)
        for i in range(18):
            style = ["shuffle", "sixeight", "waltz"][i % 3]
            bars = [1, 2, 4][(i // 3) % 3] * (2 if style == "sixeight" else 1)
            low, high = TRIPLET_TEMPOS[style]
            bpm = round(float(triplets.uniform(low, high)))
            perf, beats_per_bar = render_triplets(bpm, bars, style, triplets)
            loop_sec = bars * beats_per_bar * 60.0 / bpm
            clip = padded_loop(perf, loop_sec, triplets)
            stem = "triplets_%03d.wav" % i
            write_wav(os.path.join(out, stem), clip)
            rows.append((stem, bpm, "triplets", 0, 0, 0))
        # Loops in fives and sevens of 2 and 4 bars, from a generator of their own: their beat is
        # counted in eighths or in quarters alike.
        odd = np.random.default_rng((int(seeds[0]) if seeds else 2323) + 3)
        for i in range(20):
            metre = list(ODD_METRES)[i % len(ODD_METRES)]
            bars = [2, 4][(i // len(ODD_METRES)) % 2]
            bpm = round(float(odd.uniform(70, 150)))
            perf, steps = render_odd(bpm, bars, metre, odd)
            loop_sec = bars * steps * 15.0 / bpm
            clip = padded_loop(perf, loop_sec, odd)
            stem = "odd_%03d.wav" % i
            write_wav(os.path.join(out, stem), clip)
            rows.append((stem, bpm, "odd", 0, 0, 0))
    with open(os.path.join(out, "labels.tsv"), "w") as f:
        f.write("file\tbpm\tkind\tnamed\ttagged\tstated\n")
        for r in rows:
            f.write("%s\t%s\t%s\t%d\t%d\t%s\n" % r)


if __name__ == "__main__":
    main()
