#!/usr/bin/env bash
# The tempo in use over generated drum clips (tests/tools/make_tempo_clips.py): loops named
# neutrally, named by convention and tagged in every format, loops in three, excerpts of longer
# performances. Each row is checked against what its evidence should give; detectedBpm is the
# same for every copy of the same audio whatever its name or tags; the evaluation script runs.
# Usage: tempo_fixtures_test.sh CLI   (needs numpy, mutagen, sox, lame, flac, oggenc)
set -u
CLI=$(realpath "$1")
HERE=$(cd "$(dirname "$0")" && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
/usr/bin/python3 "$HERE/make_tempo_clips.py" "$WORK/clips" --small || { echo "FAIL: fixtures not made"; exit 1; }
"$CLI" analyze --json -j 2 "$WORK/clips" >"$WORK/out.json"
/usr/bin/python3 - "$WORK/clips" "$WORK/out.json" <<'PY'
import csv, json, os, sys
folder, out = sys.argv[1], sys.argv[2]
rows = list(csv.DictReader(open(os.path.join(folder, "labels.tsv")), delimiter="\t"))
results = {}
for line in open(out):
    d = json.loads(line)
    results[os.path.basename(d["file"])] = d
fails = []
def check(ok, what):
    if not ok:
        fails.append(what)
within = lambda a, b, tol: abs(a / b - 1.0) <= tol
neutral_loops = neutral_right = 0
by_audio = {}
for r in rows:
    d = results.get(r["file"])
    if d is None or not d.get("ok"):
        fails.append("%s not analysed" % r["file"])
        continue
    label = float(r["bpm"])
    if r["tagged"] == "1":
        check(d["bpmSource"] == "tags", "%s: source %s, not tags" % (r["file"], d["bpmSource"]))
        check(within(d["bpm"], label, 0.006), "%s: tagged %s, in use %s" % (r["file"], label, d["bpm"]))
    elif r["named"] == "1":
        check(d["bpmSource"] == "filename", "%s: source %s, not filename" % (r["file"], d["bpmSource"]))
        # The name rounds the tempo; the loop's length gives it back.
        check(within(d["bpm"], label, 0.006), "%s: labelled %s, in use %s" % (r["file"], label, d["bpm"]))
    elif r["kind"] == "excerpt":
        check(d["bpmSource"] != "loop" or within(d["bpm"], label, 0.04),
              "%s: excerpt forced onto the loop tempo %s (labelled %s)" % (r["file"], d["bpm"], label))
        check(d["bpm"] == d["detectedBpm"] or d["bpmSource"] == "loop", "%s: excerpt moved by nothing" % r["file"])
    else:
        neutral_loops += 1
        neutral_right += within(d["bpm"], label, 0.04)
        check(d["bpmSource"] in ("analysis", "loop"), "%s: neutral loop from %s" % (r["file"], d["bpmSource"]))
    if d["bpmSource"] == "analysis":
        check(d["bpm"] == d["detectedBpm"], "%s: the analysis's tempo in use is its own" % r["file"])
    # Copies of the same samples: the neutral file, its hard link under a conventional name, its
    # WAV and AIFF copies with tags.
    stem = r["file"].rsplit("_", 1)[-1].split(".")[0]
    if r["named"] == "1" or r["file"].endswith((".wav", ".aiff")) and r["kind"] != "excerpt":
        by_audio.setdefault(stem, []).append((r["file"], d["detectedBpm"], d["beatPhaseSec"], d["detectedKey"], d["detectedMode"]))
check(neutral_loops >= 10 and neutral_right >= 0.9 * neutral_loops,
      "neutral loops: %d of %d within 4 %%" % (neutral_right, neutral_loops))
for stem, copies in by_audio.items():
    first = copies[0]
    for c in copies[1:]:
        check(c[1:] == first[1:], "%s and %s: analysis differs (%s, %s)" % (first[0], c[0], first[1:], c[1:]))
print("neutral loops within 4 %%: %d of %d; copies compared: %d" % (neutral_right, neutral_loops,
      sum(len(c) for c in by_audio.values())))
for f in fails:
    print("FAIL: " + f)
sys.exit(1 if fails else 0)
PY
status=$?
report=$(/usr/bin/python3 "$HERE/tempo_eval.py" "$CLI" "$WORK/clips")
printf '%s\n' "$report"
if ! printf '%s\n' "$report" | grep -q '^excerpts forced onto a wrong loop tempo: 0$'; then
    echo "FAIL: the evaluation's excerpts"
    status=1
fi

# A stated tempo that is another count of a loop's bars (3:4, 3:2, 4:3 of what a confident analysis
# reads) stays out, with a warning; noise, a tone and silence named with a tempo are never sure.
mkdir "$WORK/stated"
sox -n -r 44100 -c 2 -b 16 "$WORK/stated/Noise_120bpm.wav" synth 4 whitenoise vol 0.3
sox -n -r 44100 -c 2 -b 16 "$WORK/stated/Tone_128bpm.wav" synth 3.75 sine 440 vol 0.3
sox -n -r 44100 -c 2 -b 16 "$WORK/stated/Silence_100bpm.wav" trim 0 2.4
/usr/bin/python3 - "$WORK/clips" "$WORK/out.json" "$WORK/stated" <<'PY' || status=1
import csv, json, os, shutil, sys
folder, out, stated = sys.argv[1:]
rows = {r["file"]: r for r in csv.DictReader(open(os.path.join(folder, "labels.tsv")), delimiter="\t")}
sure = [d for d in map(json.loads, open(out)) if d.get("ok") and os.path.basename(d["file"]) in rows
        and rows[os.path.basename(d["file"])]["named"] == "0" and rows[os.path.basename(d["file"])]["tagged"] == "0"
        and d["bpmSource"] == "loop" and d["tempoReliable"]]
if not sure:
    sys.exit("FAIL: no neutral loop read surely from its length")
loop = sure[0]
bpm = loop["bpm"]
copies = {"Loop_%dbpm.wav" % round(0.75 * bpm): round(0.75 * bpm),
          "Loop_%dbpm.wav" % round(1.5 * bpm): round(1.5 * bpm),
          "Perc_%d_4bars.wav" % round(0.75 * bpm): round(0.75 * bpm)}
for name in copies:
    shutil.copyfile(loop["file"], os.path.join(stated, name))
import mutagen.id3, mutagen.wave
tagged = os.path.join(stated, "tagged.wav")
shutil.copyfile(loop["file"], tagged)
f = mutagen.wave.WAVE(tagged)
f.add_tags()
f.tags.add(mutagen.id3.TBPM(encoding=3, text=["%d" % round(4.0 / 3.0 * bpm)]))
f.save()
copies["tagged.wav"] = round(4.0 / 3.0 * bpm)
PY
"$CLI" analyze --json --no-cache "$WORK/stated"/*.wav >"$WORK/stated.json" 2>"$WORK/stated.err"
/usr/bin/python3 - "$WORK/stated.json" "$WORK/stated.err" <<'PY' || status=1
import json, os, sys
fails = []
warnings = open(sys.argv[2]).read()
for d in map(json.loads, open(sys.argv[1])):
    name = os.path.basename(d["file"])
    if d["tempoReliable"]:
        fails.append("%s: %s BPM from %s marked reliable" % (name, d["bpm"], d["bpmSource"]))
    if name.startswith(("Loop_", "Perc_", "tagged")):
        kept = d.get("statedBpmKeptOut", 0)
        if d["bpmSource"] not in ("loop", "analysis") or not kept or "stated tempo %g BPM" % kept not in warnings:
            fails.append("%s: the stated tempo was not kept out with a warning (%s)" % (name, d))
for f in fails:
    print("FAIL: " + f)
print("stated tempos kept out and pulses without a sure tempo: %d problems" % len(fails))
sys.exit(1 if fails else 0)
PY
exit $status
