#!/usr/bin/python3
"""Clips for the beat-lock host tests, and the measures taken from their recordings.

make DIR        writes into DIR:
  "drums 142bpm.wav"  16 beats at 142 BPM, 44.1 kHz, sounding in the left channel only; a hit at 0 s,
                      the loudest on beat 1 too.
  "drums 168bpm.wav"  16 beats at 168 BPM, 44.1 kHz, right channel only; a hit at 0 s, the loudest
                      hits on each bar's second beat.
  "pad 120bpm.wav"    a held chord, 16 beats at 120 BPM, 48 kHz, both channels; every partial
                      repeats each half second, so a loop of whole beats joins without a step.
  DIR/hits.tsv        clip, beat, strength of each drum hit.
bias CLIP.wav CHANNEL HITS-TSV CLIP ONSETS BPM
                    how late the onset detector (its times in ONSETS) places the clip's own hits.
expect ONSETS BPM SCALE HITS-TSV CLIP
                    the detector's onsets in the clip itself (ONSETS) as a hits table in host
                    beats (the clip's beats divided by SCALE), for "onsets".
onsets REC.wav CHANNEL BEATS-IN-LOOP HITS-TSV CLIP ONSETS BEATS-PER-BAR LATE-SEC LIMIT-MS
                    every strong onset of the recording's CHANNEL (ONSETS, less LATE-SEC) against
                    where a perfect lock puts the clip's hits: host beat b plays the clip's beat
                    b mod BEATS-IN-LOOP. Fails when one is further than LIMIT-MS or too few sound.
bars REC.wav CHANNEL BEATS-PER-BAR LIMIT
                    the largest |second difference| near any bar line against the median of the
                    largest near the other beats; fails above LIMIT.
The recording's last channel carries the timebase master's bar marks: one sample per bar line,
of height 0.1 * (1 + (bar - 1) % 8).
"""
import math
import sys
import wave

import numpy as np

LOOPS = {
    # name: (bpm, channel, [(beat, strength, kind)])
    "drums 142bpm.wav": (142.0, 0, [
        (0, 1.0, "kick"), (1, 0.7, "snare"), (1.75, 0.25, "hat"), (2.5, 0.8, "kick"), (3, 0.7, "snare"),
        (4.5, 0.9, "kick"), (5, 0.7, "snare"), (6.25, 0.25, "hat"), (7, 0.7, "snare"), (8, 1.0, "kick"),
        (9, 0.7, "snare"), (10.5, 0.8, "kick"), (11, 0.6, "snare"), (12, 0.9, "kick"), (13.5, 0.7, "snare"),
        (14.75, 0.8, "kick"), (15.5, 0.25, "hat")]),
    "drums 168bpm.wav": (168.0, 1, [
        (0, 0.6, "kick"), (1, 1.0, "snare"), (2.5, 0.6, "kick"), (3.25, 0.25, "hat"), (4, 0.55, "kick"),
        (5, 1.0, "snare"), (6.75, 0.6, "kick"), (7.5, 0.25, "hat"), (8, 0.6, "kick"), (9, 1.0, "snare"),
        (10.5, 0.55, "kick"), (11.5, 0.6, "kick"), (12, 0.25, "hat"), (13, 1.0, "snare"),
        (14.25, 0.6, "kick"), (15, 0.25, "hat")]),
}
LOOP_BEATS = 16
STRONG = 0.4  # an onset at least this share of the recording channel's loudest hit is strong
EDGE_SEC = 0.02  # onsets closer than this to the recording's start are the detector's, not hits


def write_wav(path, rate, frames):
    data = np.clip(frames, -1.0, 1.0)
    with wave.open(path, "wb") as w:
        w.setnchannels(data.shape[1])
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes((data * 32767.0).round().astype("<i2").tobytes())


def read_wav(path):
    with wave.open(path, "rb") as w:
        rate, channels, width = w.getframerate(), w.getnchannels(), w.getsampwidth()
        raw = w.readframes(w.getnframes())
    if width == 2:
        data = np.frombuffer(raw, "<i2").astype(np.float64) / 32768.0
    elif width == 4:
        data = np.frombuffer(raw, "<i4").astype(np.float64) / 2147483648.0
    else:
        sys.exit(f"{path}: {8 * width}-bit samples not read")
    return rate, data.reshape(-1, channels)


def hit_sound(kind, rate, rng):
    n = int(0.25 * rate)
    t = np.arange(n) / rate
    if kind == "kick":
        phase = 2 * math.pi * (55 * t + (140 - 55) * 0.03 * (1 - np.exp(-t / 0.03)))
        return np.sin(phase) * np.exp(-t / 0.12)
    noise = rng.uniform(-1, 1, n)
    if kind == "snare":
        return (0.6 * noise + 0.4 * np.sin(2 * math.pi * 190 * t)) * np.exp(-t / 0.07)
    hat = np.diff(noise, prepend=0.0) * 0.5
    return hat * np.exp(-t / 0.02)


def make(folder):
    rng = np.random.default_rng(7)
    rows = []
    for name, (bpm, channel, hits) in LOOPS.items():
        rate = 44100
        n = int(round(LOOP_BEATS * 60.0 / bpm * rate))
        mono = np.zeros(n)
        for beat, strength, kind in hits:
            at = int(round(beat * 60.0 / bpm * rate))
            sound = 0.8 * strength * hit_sound(kind, rate, rng)
            end = min(n, at + len(sound))
            mono[at:end] += sound[:end - at]
            rows.append(f"{name}\t{beat}\t{strength}")
        frames = np.zeros((n, 2))
        frames[:, channel] = mono
        write_wav(f"{folder}/{name}", rate, frames)
    rate = 48000
    t = np.arange(int(LOOP_BEATS * 0.5 * rate)) / rate
    pad = sum(a * np.sin(2 * math.pi * f * t + p) for f, a, p in ((110, 0.25, 0.0), (164, 0.15, 1.0),
                                                                  (220, 0.15, 2.0), (262, 0.1, 0.5),
                                                                  (330, 0.08, 1.5)))
    write_wav(f"{folder}/pad 120bpm.wav", rate, np.stack([pad, pad], axis=1))
    with open(f"{folder}/hits.tsv", "w") as f:
        f.write("\n".join(rows) + "\n")


def host_beats(data):
    """The host beat (beats since bar 1 beat 1 of the marks' count) of every sample between the
    first and the last bar mark, NaN elsewhere; and the marks' sample indices."""
    marks = data[:, -1]
    at = np.flatnonzero(marks > 0.05)
    if len(at) < 2:
        sys.exit("fewer than two bar marks in the recording")
    bar_mod = np.round(marks[at] * 10 - 1).astype(int) % 8
    # Bars from their marks' heights (modulo 8), counted on.
    bars = np.empty(len(at))
    bars[0] = bar_mod[0]
    for i in range(1, len(at)):
        step = (bar_mod[i] - bar_mod[i - 1]) % 8
        bars[i] = bars[i - 1] + (step if step else 8)
    return at, bars


def beats_of(data, beats_per_bar):
    """The host beat of every sample: counted from the bar marks, carried on at the marks' spacing
    before the first and after the last (the recording has no gaps: the master checks that)."""
    at, bars = host_beats(data)
    idx = np.arange(len(data), dtype=np.float64)
    spacing = float(np.median(np.diff(at)))
    beats = (bars[0] + (idx - at[0]) / spacing) * beats_per_bar
    inside = (idx >= at[0]) & (idx <= at[-1])
    beats[inside] = np.interp(idx[inside], at, bars * beats_per_bar)
    return at, beats


def read_times(path):
    with open(path) as f:
        return [float(x.split()[0]) for x in f if x.strip()]


def clip_hits(hits_file, clip):
    rows = (line.rstrip("\n").split("\t") for line in open(hits_file) if not line.startswith("#"))
    hits = [(float(b), float(s)) for name, b, s in rows if name == clip]
    if not hits:
        sys.exit(f"no hits listed for {clip}")
    return hits


def bias(clip_wav, channel, hits_file, clip, onsets_file, bpm):
    """How late the detector places the clip's own strong hits: the median, in seconds."""
    hits = clip_hits(hits_file, clip)
    strongest = max(s for _, s in hits)
    truth = [b * 60.0 / bpm for b, s in hits if s >= STRONG * strongest]
    late = [min((t - h for h in truth), key=abs) for t in read_times(onsets_file)]
    late = [x for x in late if abs(x) < 0.03]
    if len(late) < len(truth) // 2:
        sys.exit(f"the detector found {len(late)} of the clip's {len(truth)} strong hits")
    print(f"{float(np.median(late)):.6f}")


def expect(onsets_file, bpm, scale, hits_file, clip):
    """The clip's own onsets as the detector finds them in the clip, in host beats: a lock is then
    judged with the detector's lateness on each hit cancelled. Each takes the strength of the
    listed hit it belongs to; one that belongs to none is left out."""
    hits = clip_hits(hits_file, clip)
    for t in read_times(onsets_file):
        beat = t * bpm / 60.0
        b, strength = min(hits, key=lambda h: abs(h[0] - beat))
        if abs(b - beat) * 60.0 / bpm < 0.03:
            print(f"{clip}\t{beat / scale}\t{strength}")


def onsets(rec, channel, loop_beats, hits_file, clip, onsets_file, beats_per_bar, late, limit_ms):
    rate, data = read_wav(rec)
    at, beats = beats_of(data, beats_per_bar)
    host_bpm = beats_per_bar * 60.0 * rate / float(np.median(np.diff(at)))
    hits = clip_hits(hits_file, clip)
    strongest = max(s for _, s in hits)
    signal = data[:, channel]
    span = int(0.03 * rate)
    found = [(t - late, np.max(np.abs(signal[int(t * rate):int(t * rate) + span]), initial=0.0))
             for t in read_times(onsets_file)]
    # A recording starts within a sound: the detector marks its first frames as an onset, not a hit.
    found = [(t, p) for t, p in found if EDGE_SEC <= t and int(round(t * rate)) < len(data)]
    loudest = max((p for _, p in found), default=0.0)
    if not loudest > 0.01:
        sys.exit(f"{clip}: no onset in the recording")
    errors = []
    for t, peak in found:
        if peak < STRONG * loudest:
            continue
        # The clip's beat this host beat plays under a perfect lock, against the nearest hit.
        clip_beat = beats[int(round(t * rate))] % loop_beats
        off = min((((clip_beat - b + loop_beats / 2) % loop_beats) - loop_beats / 2 for b, _ in hits), key=abs)
        errors.append(off * 60.0 / host_bpm * 1000.0)
    # The strong hits the recording should hold, so that one that plays little does not pass.
    span_beats = beats[-1] - beats[0]
    expected = sum(1 for _, s in hits if s >= STRONG * strongest) * span_beats / loop_beats
    errors = np.array(errors)
    worst = float(errors[np.argmax(np.abs(errors))]) if len(errors) else float("nan")
    print(f"{clip}: host {host_bpm:.2f} BPM, {len(errors)} strong onsets (about {expected:.0f} strong hits "
          f"played), mean |error| {np.mean(np.abs(errors)):.1f} ms, worst {worst:+.1f} ms")
    ok = len(errors) >= 0.6 * expected and abs(worst) <= limit_ms
    return ok


def bar_clicks(rec, channel, beats_per_bar, limit):
    rate, data = read_wav(rec)
    at, beats = beats_of(data, beats_per_bar)
    x = data[:, channel]
    d2 = np.abs(np.diff(x, 2))
    near = int(0.012 * rate)  # two 256-frame blocks at 48 kHz either side of the beat
    bar_lines, others = [], []
    for b in range(int(np.ceil(beats[near])), int(np.floor(beats[-near - 1])) + 1):
        i = int(np.searchsorted(beats, b))
        worst = float(np.max(d2[max(0, i - near):i + near]))
        (bar_lines if b % beats_per_bar == 0 else others).append(worst)
    if len(bar_lines) < 3 or len(others) < 3:
        sys.exit("too few beats recorded")
    median = float(np.median(others))
    if not median > 1e-4:
        sys.exit("the recording is silent")
    ratio = max(bar_lines) / median
    print(f"{len(bar_lines)} bar lines, worst |second difference| {max(bar_lines):.4f}, other beats' "
          f"median {median:.4f}: ratio {ratio:.2f}")
    return ratio <= limit


def main():
    a = sys.argv[1:]
    if len(a) == 2 and a[0] == "make":
        make(a[1])
    elif len(a) == 7 and a[0] == "bias":
        bias(a[1], int(a[2]), a[3], a[4], a[5], float(a[6]))
    elif len(a) == 6 and a[0] == "expect":
        expect(a[1], float(a[2]), float(a[3]), a[4], a[5])
    elif len(a) == 10 and a[0] == "onsets":
        sys.exit(0 if onsets(a[1], int(a[2]), float(a[3]), a[4], a[5], a[6], int(a[7]), float(a[8]),
                             float(a[9])) else 1)
    elif len(a) == 5 and a[0] == "bars":
        sys.exit(0 if bar_clicks(a[1], int(a[2]), int(a[3]), float(a[4])) else 1)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
