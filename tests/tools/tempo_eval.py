#!/usr/bin/python3
"""Tempo accuracy of the command-line analyser over a folder of labelled clips.

Usage: tempo_eval.py CLI FOLDER [LABELS]
LABELS (default FOLDER/labels.tsv) is tab-separated with a header; the columns read are "file"
(relative to FOLDER) and "bpm" (the true tempo), and, when present, "kind" (excerpt, loop, ...),
"named" and "tagged" (1 when the name or tags state the tempo) for the groups printed.

For each group it prints, for the analysis's tempo (detectedBpm) and the tempo in use (bpm): the
share within 4 % of the label, the share within 4 % of the label, its half or its double, and how
many wrong tempos in use (beyond 4 %) were marked reliable; and how many excerpts took a loop
tempo that is wrong.
"""
import csv
import json
import os
import subprocess
import sys

TOLERANCE = 0.04


def within(value, label):
    return abs(value / label - 1.0) <= TOLERANCE


def within_octave(value, label):
    return any(within(value, label * f) for f in (0.5, 1.0, 2.0))


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    cli, folder = sys.argv[1], sys.argv[2]
    labels_path = sys.argv[3] if len(sys.argv) > 3 else os.path.join(folder, "labels.tsv")
    with open(labels_path, newline="") as f:
        rows = list(csv.DictReader(f, delimiter="\t"))
    paths = [os.path.join(folder, r["file"]) for r in rows]
    out = subprocess.run([cli, "analyze", "--json"] + paths, capture_output=True, text=True)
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


if __name__ == "__main__":
    main()
