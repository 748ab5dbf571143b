#!/usr/bin/python3
"""Tempo accuracy of the command-line analyser over a folder of labelled clips.

Usage: tempo_eval.py CLI FOLDER [LABELS] [--neutral]
LABELS (default FOLDER/labels.tsv) is tab-separated with a header; the columns read are "file"
(relative to FOLDER) and "bpm" (the true tempo), and, when present, "kind" (excerpt, loop, ...),
"named" and "tagged" (1 when the name or tags state the tempo) for the groups printed, and "key"
("A minor", "F#"; a tonic alone is scored on its tonic).
--neutral first copies the clips to a temporary folder as clip_NNN.EXT with their tags removed
(mutagen; for WAV every chunk but fmt, fact and data is dropped): neither names nor tags can help.

For the clips with a key it prints how many keys in use and analysis keys are exact, and how many
wrong keys in use were marked reliable.

For each group it prints, for the analysis's tempo (detectedBpm) and the tempo in use (bpm): the
share within 4 % of the label, the share within 4 % of the label, its half or its double, and how
many wrong tempos in use (beyond 4 %) were marked reliable; and how many excerpts took a loop
tempo that is wrong.
"""
import csv
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile

TOLERANCE = 0.04


def within(value, label):
    return abs(value / label - 1.0) <= TOLERANCE


def within_octave(value, label):
    return any(within(value, label * f) for f in (0.5, 1.0, 2.0))


PITCH_CLASSES = {"C": 0, "C#": 1, "DB": 1, "D": 2, "D#": 3, "EB": 3, "E": 4, "F": 5, "F#": 6, "GB": 6, "G": 7,
                 "G#": 8, "AB": 8, "A": 9, "A#": 10, "BB": 10, "B": 11}


def parse_key(text):
    """(pitch class, 0 major / 1 minor / None) of a label such as "A minor", "F#"; None for none."""
    parts = (text or "").replace(":", " ").split()
    if not parts or parts[0].upper() not in PITCH_CLASSES:
        return None
    mode = None
    if len(parts) > 1:
        mode = 0 if parts[1].lower().startswith("maj") else 1 if parts[1].lower().startswith("min") else None
    return PITCH_CLASSES[parts[0].upper()], mode


def key_matches(label, root, mode_name):
    mode = 1 if str(mode_name).upper().startswith("MIN") else 0
    return root == label[0] and (label[1] is None or mode == label[1])


def strip_wav_chunks(path):
    data = open(path, "rb").read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        return
    i, keep = 12, []
    while i + 8 <= len(data):
        cid = data[i:i + 4]
        size = struct.unpack("<I", data[i + 4:i + 8])[0]
        if cid in (b"fmt ", b"fact", b"data"):
            body = data[i + 8:i + 8 + size]
            keep.append(cid + struct.pack("<I", len(body)) + body + (b"\0" if len(body) & 1 else b""))
        i += 8 + size + (size & 1)
    payload = b"WAVE" + b"".join(keep)
    open(path, "wb").write(b"RIFF" + struct.pack("<I", len(payload)) + payload)


def neutral_copies(paths, folder):
    """Copies of `paths` in `folder` named clip_NNN.EXT, their tags removed."""
    out = []
    for i, p in enumerate(paths):
        copy = os.path.join(folder, "clip_%03d%s" % (i, os.path.splitext(p)[1].lower()))
        shutil.copyfile(p, copy)
        if copy.endswith(".wav"):
            strip_wav_chunks(copy)
        else:
            import mutagen
            f = mutagen.File(copy)
            if f is not None and f.tags is not None:
                f.delete()
        out.append(copy)
    return out


def key_report(clips):
    keyed = [(r, rec, parse_key(r["key"])) for r, rec in clips if parse_key(r.get("key", ""))]
    if not keyed:
        return
    n = len(keyed)
    in_use = sum(key_matches(k, rec["keyRoot"], rec["mode"]) for _, rec, k in keyed)
    detected = sum(key_matches(k, rec.get("detectedKeyRoot", rec["keyRoot"]), rec.get("detectedMode", rec["mode"]))
                   for _, rec, k in keyed)
    reliable = [(rec, k) for _, rec, k in keyed if rec.get("keyReliable")]
    wrong_reliable = sum(not key_matches(k, rec["keyRoot"], rec["mode"]) for rec, k in reliable)
    print("key: %d clips, in use exact %d (%.0f%%), analysis exact %d (%.0f%%), reliable %d, wrong but reliable %d"
          % (n, in_use, 100.0 * in_use / n, detected, 100.0 * detected / n, len(reliable), wrong_reliable))
    sources = {}
    for _, rec, _ in keyed:
        s = rec.get("keySource", "analysis")
        sources[s] = sources.get(s, 0) + 1
    print("key sources: " + ", ".join("%s %d" % kv for kv in sorted(sources.items())))


def main():
    args = [a for a in sys.argv[1:] if a != "--neutral"]
    neutral = len(args) != len(sys.argv) - 1
    if len(args) < 2:
        sys.exit(__doc__)
    cli, folder = args[0], args[1]
    labels_path = args[2] if len(args) > 2 else os.path.join(folder, "labels.tsv")
    with open(labels_path, newline="") as f:
        rows = list(csv.DictReader(f, delimiter="\t"))
    paths = [os.path.join(folder, r["file"]) for r in rows]
    scratch = tempfile.mkdtemp(prefix="tempo_eval_") if neutral else None
    if neutral:
        paths = neutral_copies(paths, scratch)
    out = subprocess.run([cli, "analyze", "--json", "--no-cache"] + paths, capture_output=True, text=True)
    if scratch:
        shutil.rmtree(scratch, ignore_errors=True)
    results = {}
    for line in out.stdout.splitlines():
        record = json.loads(line)
        results[record["file"]] = record
    clips = []
    for r, p in zip(rows, paths):
        record = results.get(p)
        if record is None or not record.get("ok"):
            print("not analysed: %s" % r["file"])
            continue
        clips.append((r, record))

    def group(name, keep):
        chosen = [(r, rec) for r, rec in clips if keep(r)]
        if not chosen:
            return
        n = len(chosen)
        line = "%-36s %4d" % (name, n)
        for field in ("detectedBpm", "bpm"):
            exact = sum(within(rec[field], float(r["bpm"])) for r, rec in chosen)
            octave = sum(within_octave(rec[field], float(r["bpm"])) for r, rec in chosen)
            line += "  %s %5.1f%% %5.1f%%" % ("detected" if field == "detectedBpm" else "in use", 100.0 * exact / n,
                                              100.0 * octave / n)
        wrong = [(r, rec) for r, rec in chosen if not within(rec["bpm"], float(r["bpm"]))]
        reliable = sum(1 for _, rec in wrong if rec["tempoReliable"])
        line += "  wrong-reliable %d/%d (of %d reliable)" % (reliable, len(wrong), sum(rec["tempoReliable"] for _, rec in chosen))
        print(line)

    print("%-36s %4s  %s" % ("group", "n", "tempo: within 4 %, within 4 % of x1/2/x1/x2; wrong tempos in use marked reliable"))
    kind = lambda r: r.get("kind", "")
    flag = lambda r, k: r.get(k, "0") == "1"
    group("all", lambda r: True)
    group("whole-bar loops, neutral name, no tags", lambda r: kind(r) in ("loop", "triple") and not flag(r, "named") and not flag(r, "tagged"))
    group("  of them in three", lambda r: kind(r) == "triple" and not flag(r, "named") and not flag(r, "tagged"))
    group("loops named by convention", lambda r: flag(r, "named"))
    group("loops tagged", lambda r: flag(r, "tagged"))
    group("excerpts", lambda r: kind(r) == "excerpt")
    forced = [r["file"] for r, rec in clips
              if kind(r) == "excerpt" and rec.get("bpmSource") == "loop" and not within(rec["bpm"], float(r["bpm"]))]
    print("excerpts forced onto a wrong loop tempo: %d%s" % (len(forced), (" (" + ", ".join(forced) + ")") if forced else ""))
    sources = {}
    for _, rec in clips:
        s = rec.get("bpmSource", "analysis")
        sources[s] = sources.get(s, 0) + 1
    print("sources: " + ", ".join("%s %d" % kv for kv in sorted(sources.items())))
    key_report(clips)


if __name__ == "__main__":
    main()
