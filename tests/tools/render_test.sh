#!/usr/bin/env bash
# "render" end to end: the plan's numbers reach the files, the outputs' names and formats, the
# mix, and every failure leaves nothing under a final name.
# Usage: render_test.sh PATH-TO-CLI
set -u
CLI=$1
WORK=$(mktemp -d)
MOUNTS=()
cleanup() {
    for m in "${MOUNTS[@]}"; do umount "$m" 2>/dev/null; done
    rm -rf "$WORK"
}
trap cleanup EXIT
cd "$WORK"
fails=0
check() { # check DESCRIPTION CONDITION...
    local what=$1; shift
    if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; fails=$((fails + 1)); fi
}

# clip OUT BPM FIRST-BEAT-SEC SECONDS RATE ROOT-HZ THIRD-HZ FIFTH-HZ: clicks over a chord of
# harmonic-rich tones with the root an octave lower too, so the key survives a formant-kept shift.
clip() {
    local out=$1 bpm=$2 first=$3 secs=$4 rate=$5 beat repeats
    beat=$(awk -v b="$bpm" 'BEGIN { printf "%.6f", 60 / b - 0.03 }')
    repeats=$(awk -v b="$bpm" -v s="$secs" 'BEGIN { printf "%d", s * b / 60 }')
    sox -n -r "$rate" -c 1 click0.wav synth 0.03 sine 1800 fade 0 0.03 0.025 pad 0 "$beat" repeat "$repeats"
    sox click0.wav click.wav pad "$first" 0
    sox -n -r "$rate" -c 1 chord.wav synth "$secs" triangle "$(awk -v f="$6" 'BEGIN { print f / 2 }')" \
        triangle "$6" triangle "$7" triangle "$8" channels 1
    sox -m -v 0.8 click.wav -v 0.3 chord.wav -c 2 "$out" trim 0 "$secs"
    rm -f click0.wav click.wav chord.wav
}
clip alpha.wav 120 0.2 6 22050 220 261.63 329.63   # A minor, 120 BPM
clip beta.wav 100 0.3 6 22050 261.63 329.63 392    # C major, 100 BPM
clip gamma.wav 100 0.3 6 16000 261.63 329.63 392   # the same at another rate
clip short.wav 100 0.3 2 22050 261.63 329.63 392   # too short for a reliable tempo
mkdir -p dup && cp alpha.wav dup/alpha.wav

json_field() { # json_field FILE PYTHON-EXPRESSION-ON-d
    python3 -c "import json,sys; d=json.load(open(sys.argv[1])); print($2)" "$1"
}
frames() { soxi -s "$1"; }
peak() { sox "$1" -n stat 2>&1 | awk '/Maximum amplitude/ { print $3 }'; }

# The default run: plan printed, two files named after the clips.
mkdir out
"$CLI" render --out out alpha.wav beta.wav >plain.txt 2>plain.err
check "render exits 0" [ $? -eq 0 ]
check "plan printed as sync prints it" bash -c "head -n4 plain.txt | grep -q '^TARGET' && sed -n 4p plain.txt | grep -q 'TODO LISTO'"
check "paths written are listed" [ "$(grep '^wrote' plain.txt | cut -f2 | tr '\n' ' ')" = "out/alpha.synced.wav out/beta.synced.wav " ]
check "nothing else in the folder" [ "$(ls -A out | tr '\n' ' ')" = "alpha.synced.wav beta.synced.wav " ]
check "no progress output when stderr is not a terminal" [ ! -s plain.err ]

# The same as one JSON object, whose numbers the outputs are checked against.
mkdir outj
"$CLI" render --json --out outj alpha.wav beta.wav >render.json
check "json render exits 0" [ $? -eq 0 ]
check "json is one object" [ "$(wc -l <render.json)" -eq 1 ]
check "json says ok with two outputs" [ "$(json_field render.json "d['ok'], len(d['outputs'])")" = "True 2" ]
"$CLI" analyze --json outj/alpha.synced.wav outj/beta.synced.wav alpha.wav >outputs.json
python3 - render.json outputs.json <<'PY'
import json, sys
plan = json.load(open(sys.argv[1]))
a_out, b_out, a_in = [json.loads(l) for l in open(sys.argv[2])]
target = plan["plan"]["targetBpm"]
ok = True
def check(what, cond):
    global ok
    print(("ok: " if cond else "FAIL: ") + what)
    ok = ok and cond
for name, out in (("A", a_out), ("B", b_out)):
    check(f"clip {name} output within 0.5% of the target tempo", abs(out["bpm"] - target) <= 0.005 * target)
check("clip B output in clip A's key", b_out["key"] == a_in["key"])
check("clip B moved by its planned shift", plan["plan"]["clips"][1]["shift"] == -3.0)
for i, name in enumerate(("alpha", "beta")):
    o = plan["outputs"][i]
    ratio = plan["plan"]["clips"][i]["ratio"]
    expected = (6 * 22050 - round(o["startSec"] * 22050)) / ratio
    check(f"{name}: length is the trimmed input over its ratio", abs(o["frames"] - expected) <= 0.001 * expected)
    check(f"{name}: starts at its beat phase", o["startSec"] > 0.1)
sys.exit(0 if ok else 1)
PY
check "outputs measured against the plan" [ $? -eq 0 ]

# FLAC, a mix with clip B at another rate, the whole clips.
mkdir outf
"$CLI" render --format flac --mix --no-trim --engine faster --out outf alpha.wav gamma.wav >flac.txt
check "flac render exits 0" [ $? -eq 0 ]
check "three flac files" [ "$(ls -A outf | tr '\n' ' ')" = "alpha.synced.flac gamma.synced.flac mix.flac " ]
check "FLAC signature" [ "$(head -c4 outf/mix.flac)" = "fLaC" ]
check "24-bit output" [ "$(soxi -b outf/alpha.synced.flac)" = 24 ]
check "clip B keeps its own rate" [ "$(soxi -r outf/gamma.synced.flac)" = 16000 ]
check "mix at clip A's rate" [ "$(soxi -r outf/mix.flac)" = 22050 ]
fa=$(frames outf/alpha.synced.flac); fb=$(frames outf/gamma.synced.flac); fm=$(frames outf/mix.flac)
fb_at_a=$(awk -v f="$fb" 'BEGIN { printf "%d", f * 22050 / 16000 + 0.5 }')
longer=$(( fa > fb_at_a ? fa : fb_at_a ))
check "mix as long as the longer clip" [ "$fm" -eq "$longer" ]
check "mix peak at most full scale" awk -v p="$(peak outf/mix.flac)" 'BEGIN { exit !(p <= 1.0 && p > 0.1) }'
ratio_a=$(grep '^A' flac.txt | cut -f5 | tr -d x)
check "untrimmed length is the input over its ratio" \
    awk -v f="$fa" -v r="$ratio_a" 'BEGIN { e = 6 * 22050 / r; exit !(f > e * 0.998 && f < e * 1.002) }'

# Two clips of the same name get names apart.
mkdir outd
"$CLI" render --out outd alpha.wav dup/alpha.wav >/dev/null
check "same names told apart" [ "$(ls -A outd | tr '\n' ' ')" = "alpha-A.synced.wav alpha-B.synced.wav " ]

# Failures: exit 1, a clear message, nothing left in the output folder.
mkdir outx
"$CLI" render --out outx alpha.wav missing.wav >err.txt
check "missing clip exits 1" [ $? -eq 1 ]
check "missing clip named with the loader's reason" grep -qx "$(printf 'missing.wav\terror: cannot open file')" err.txt
"$CLI" render --out outx short.wav beta.wav >err.txt
check "unreliable tempo exits 1" [ $? -eq 1 ]
check "unreliable clip named" grep -q "^short.wav	error: clip A has no reliable tempo" err.txt
check "beta is not blamed" bash -c "! grep -q '^beta.wav	error' err.txt"
check "failed runs leave the folder empty" [ -z "$(ls -A outx)" ]
"$CLI" render --out nowhere alpha.wav beta.wav >err.txt
check "missing folder exits 1" [ $? -eq 1 ]
check "missing folder message" grep -qx "$(printf 'nowhere\terror: output folder does not exist')" err.txt
"$CLI" render --json --out nowhere alpha.wav beta.wav >err.json
check "json failure is one object" [ "$(json_field err.json "d['ok'], d['errors'][0]['error']")" = "False output folder does not exist" ]

if [ "$(id -u)" -eq 0 ] && mkdir ro full && mount -t tmpfs -o ro tmpfs ro && MOUNTS+=("$WORK/ro") &&
        mount -t tmpfs -o size=64k tmpfs full && MOUNTS+=("$WORK/full"); then
    "$CLI" render --out ro alpha.wav beta.wav >err.txt
    check "read-only folder exits 1" [ $? -eq 1 ]
    check "read-only folder message" grep -qx "$(printf 'ro\terror: output folder is not writable')" err.txt
    "$CLI" render --mix --out full alpha.wav beta.wav >err.txt
    check "full disk exits 1" [ $? -eq 1 ]
    check "full disk message" grep -q "error: disk full, nothing written under this name" err.txt
    check "full disk leaves no partial file" [ -z "$(ls -A full)" ]
else
    echo "skip: read-only and full-disk cases need root to mount a tmpfs"
fi

for args in "alpha.wav" "--format mp3 alpha.wav beta.wav" "--engine best alpha.wav beta.wav" "--out" "--bogus alpha.wav beta.wav"; do
    # shellcheck disable=SC2086
    "$CLI" render $args >/dev/null 2>err.txt
    check "usage error for 'render $args'" [ $? -eq 2 ]
    check "usage text for 'render $args'" grep -q '^usage:' err.txt
done
"$CLI" render --help >help.txt
check "render --help exits 0 with its usage" grep -q -- '--engine finer|faster' help.txt

echo "$fails failed"
[ "$fails" -eq 0 ]
