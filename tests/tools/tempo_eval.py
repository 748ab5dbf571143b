#!/usr/bin/python3
"""Tempo accuracy of the command-line analyser over a folder of labelled clips.

Usage: tempo_eval.py CLI FOLDER [LABELS] [--neutral] [--row=NAME]
LABELS (default FOLDER/labels.tsv) is tab-separated with a header; the columns read are "file"
(relative to FOLDER) and "bpm" (the true tempo), and, when present, "kind" (excerpt, loop, ...),
"named" and "tagged" (1 when the name or tags state the tempo) for the groups printed, and "key"
("A minor", "F#"; a tonic alone is scored on its tonic).

For the clips with a key it prints how many keys in use and analysis keys are exact, and how many
wrong keys in use were marked reliable.

For each group it prints, for the analysis's tempo (detectedBpm) and the tempo in use (bpm): the
share within 4 % of the label, the share within 4 % of the label, its half or its double, and how
many wrong tempos in use (beyond 4 %) were marked reliable; and how many excerpts took a loop
tempo that is wrong.

--neutral copies every clip first into a temporary folder as clip_NNN.EXT with its tags removed
(WAV: every chunk but fmt, fact and data; other formats: mutagen), so that neither names nor tags
state a tempo; every clip then counts as neither named nor tagged, and a line "neutral" prints the
share within 4 % of the label, also of x1/3, x1/2, x2, x3, and the wrong tempos marked reliable.

--row=NAME ends the report with one row of the accuracy table, named NAME, for the tempo in use and
the key in use: within 4 %, also x2 x1/2 x3 x1/3, wrong tempos marked reliable, keys exact and wrong
keys marked reliable ("-" where no clip has a key). `--row=` alone prints the table's header.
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


def within_multiple(value, label):
    return any(within(value, label * f) for f in (1.0 / 3.0, 0.5, 1.0, 2.0, 3.0))


def strip_wav(path):
    """Keeps only the chunks a decoder needs."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        return
    kept, i = [], 12
    while i + 8 <= len(data):
        cid = data[i:i + 4]
        size = struct.unpack("<I", data[i + 4:i + 8])[0]
        body = data[i + 8:i + 8 + size]
        if cid in (b"fmt ", b"fact", b"data"):
            kept.append(cid + struct.pack("<I", len(body)) + body + (b"\0" if len(body) % 2 else b""))
        i += 8 + size + size % 2
    payload = b"WAVE" + b"".join(kept)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(payload)) + payload)


def strip_tags(path):
    if path.lower().endswith(".wav"):
        strip_wav(path)
        return
    import mutagen
    f = mutagen.File(path)
    if f is not None and f.tags is not None:
        f.delete()


def neutral_copies(rows, paths, into):
    """Copies under neutral names with their tags removed; the rows say nothing is stated."""
    copied = []
    for n, (r, p) in enumerate(zip(rows, paths)):
        ext = os.path.splitext(p)[1].lower()
        target = os.path.join(into, "clip_%03d%s" % (n, ext))
        shutil.copyfile(p, target)
        strip_tags(target)
        r = dict(r)
        r["file"] = os.path.basename(target)
        r["named"] = r["tagged"] = "0"
        copied.append((r, target))
    return [r for r, _ in copied], [t for _, t in copied]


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


TABLE_HEADER = ("| | tempo within 4 % | also x2, x1/2, x3, x1/3 | wrong but marked reliable | key exact "
                "| wrong key marked reliable |\n|---|---|---|---|---|---|")


def percent(n, m):
    return "%d/%d (%.0f %%)" % (n, m, 100.0 * n / m) if m else "-"


def table_row(name, clips):
    """One row of the accuracy table: the tempo in use and the key in use against the labels."""
    n = len(clips)
    exact = sum(within(rec["bpm"], float(r["bpm"])) for r, rec in clips)
    multiple = sum(within_multiple(rec["bpm"], float(r["bpm"])) for r, rec in clips)
    wrong = n - exact
    wrong_reliable = sum(1 for r, rec in clips if rec["tempoReliable"] and not within(rec["bpm"], float(r["bpm"])))
    keyed = [(rec, parse_key(r["key"])) for r, rec in clips if parse_key(r.get("key", ""))]
    key_exact = sum(key_matches(k, rec["keyRoot"], rec["mode"]) for rec, k in keyed)
    key_wrong_reliable = sum(1 for rec, k in keyed if rec.get("keyReliable") and not key_matches(k, rec["keyRoot"], rec["mode"]))
    return "| %s | %s | %s | %d of %d wrong | %s | %s |" % (
        name, percent(exact, n), percent(multiple, n), wrong_reliable, wrong, percent(key_exact, len(keyed)),
        "%d of %d wrong" % (key_wrong_reliable, len(keyed) - key_exact) if keyed else "-")


def main():
    row = [a.split("=", 1)[1] for a in sys.argv[1:] if a.startswith("--row=")]
    if row and not row[0]:
        print(TABLE_HEADER)
        return
    args = [a for a in sys.argv[1:] if a != "--neutral" and not a.startswith("--row=")]
    neutral = "--neutral" in sys.argv[1:]
    if len(args) < 2:
        sys.exit(__doc__)
    cli, folder = args[0], args[1]
    labels_path = args[2] if len(args) > 2 else os.path.join(folder, "labels.tsv")
    with open(labels_path, newline="") as f:
        rows = list(csv.DictReader(f, delimiter="\t"))
    paths = [os.path.join(folder, r["file"]) for r in rows]
    scratch = tempfile.mkdtemp() if neutral else None
    try:
        if neutral:
            rows, paths = neutral_copies(rows, paths, scratch)
        out = subprocess.run([cli, "analyze", "--json", "--no-cache"] + paths, capture_output=True, text=True)
    finally:
        if scratch:
            shutil.rmtree(scratch)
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

    if neutral:
        n = len(clips)
        exact = sum(within(rec["bpm"], float(r["bpm"])) for r, rec in clips)
        multiple = sum(within_multiple(rec["bpm"], float(r["bpm"])) for r, rec in clips)
        wrong_reliable = sum(1 for r, rec in clips if rec["tempoReliable"] and not within(rec["bpm"], float(r["bpm"])))
        print("neutral: %d clips, tempo in use within 4 %% %d (%.0f %%), also x1/3 x1/2 x2 x3 %d (%.0f %%), "
              "wrong marked reliable %d" % (n, exact, 100.0 * exact / max(1, n), multiple, 100.0 * multiple / max(1, n),
                                            wrong_reliable))
    print("%-36s %4s  %s" % ("group", "n", "tempo: within 4 %, within 4 % of x1/2/x1/x2; wrong tempos in use marked reliable"))
    kind = lambda r: r.get("kind", "")
    flag = lambda r, k: r.get(k, "0") == "1"
    group("all", lambda r: True)
    group("whole-bar loops, neutral name, no tags", lambda r: kind(r) in ("loop", "triple") and not flag(r, "named") and not flag(r, "tagged"))
    group("  of them in three", lambda r: kind(r) == "triple" and not flag(r, "named") and not flag(r, "tagged"))
    group("octave traps (slow 16ths, fast breaks, half-time)", lambda r: kind(r) == "octave")
    group("short breaks cut off their bar", lambda r: kind(r) == "break")
    group("triplet grooves (shuffle, 6/8, waltz)", lambda r: kind(r) == "triplets")
    group("loops in fives and sevens", lambda r: kind(r) == "odd")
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
    if row:
        print(table_row(row[0], clips))


if __name__ == "__main__":
    main()
