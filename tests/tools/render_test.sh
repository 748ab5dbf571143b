#!/usr/bin/env bash
# "render" end to end: the plan's numbers reach the files, the outputs' names and formats, the
# mix, every failure leaves nothing under a final name, and no output ever replaces an input.
# Usage: render_test.sh PATH-TO-CLI
set -u
CLI=$1
HERE=$(cd "$(dirname "$0")" && pwd)
WORK=$(mktemp -d)
MOUNTS=()
cleanup() {
    for m in "${MOUNTS[@]}"; do umount "$m" 2>/dev/null; done
    rm -rf "$WORK"
}
trap cleanup EXIT
# The analysis cache stays in this run's folder, never the user's.
export XDG_CACHE_HOME="$WORK/cache"
cd "$WORK"
fails=0
check() { # check DESCRIPTION CONDITION...
    local what=$1; shift
    if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; fails=$((fails + 1)); fi
}

. "$HERE/render_clips.sh"
clip alpha.wav 120 0.2 6 22050 220 261.63 329.63   # A minor, 120 BPM
clip beta.wav 100 0.3 6 22050 261.63 329.63 392    # C major, 100 BPM
clip gamma.wav 100 0.3 6 16000 261.63 329.63 392   # the same at another rate
clip short.wav 100 0.3 2 22050 261.63 329.63 392   # too short for a reliable tempo
clip late.wav 90 0.61 6 22050 220 261.63 329.63    # its first beat more than 0.5 s in
mkdir -p dup && cp alpha.wav dup/alpha.wav

json_field() { # json_field FILE PYTHON-EXPRESSION-ON-d
    python3 -c "import json,sys; d=json.load(open(sys.argv[1])); print($2)" "$1"
}
frames() { soxi -s "$1"; }
# The largest magnitude, of either sign.
peak() { sox "$1" -n stat 2>&1 | awk '/(Maximum|Minimum) amplitude/ { v = $3 < 0 ? -$3 : $3; if (v > p) p = v } END { print p }'; }

# The default run: plan printed, two files named after the clips, in a folder --out makes.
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
check "json gives each clip its scale" [ "$(json_field render.json "[o['scale'] for o in d['outputs']]")" = "[1.0, 1.0]" ]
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
# A minor and C major share their notes: clip B keeps its key, which is A's relative.
check("clip B output in clip A's relative key", (b_out["key"], b_out["mode"]) == ("C", "MAJ") and (a_in["key"], a_in["mode"]) == ("A", "MIN"))
check("clip B moved by its planned shift", plan["plan"]["clips"][1]["shift"] == 0.0)
for i, name in enumerate(("alpha", "beta")):
    o = plan["outputs"][i]
    ratio = plan["plan"]["clips"][i]["ratio"]
    expected = (6 * 22050 - round(o["startSec"] * 22050)) / ratio
    check(f"{name}: length is the trimmed input over its ratio", abs(o["frames"] - expected) <= 0.001 * expected)
    first = (0.2, 0.3)[i]
    check(f"{name}: starts within 5 ms of its first click", abs(o["startSec"] - first) <= 0.005)
sys.exit(0 if ok else 1)
PY
check "outputs measured against the plan" [ $? -eq 0 ]

# A first beat beyond half a second: the output starts on it, not half a second before it.
mkdir outlate
"$CLI" render --json --engine faster --out outlate late.wav beta.wav >late.json
check "late first beat renders" [ $? -eq 0 ]
check "late first beat: starts within 5 ms before the first click at 0.61 s" \
    json_field late.json "0.605 <= d['outputs'][0]['startSec'] <= 0.61 or sys.exit(1)"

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

# --mix-length: as long as the shorter clip, or a number of bars (four beats at the target tempo)
# with the shorter clip looped in whole bars and the longer one cut.
while IFS='|' read -r length want; do
    rm -rf outmix
    "$CLI" render --json --mix --mix-length "$length" --out outmix alpha.wav short.wav --bpm-b 100 >mix.json
    check "--mix-length $length exits 0" [ $? -eq 0 ]
    target=$(json_field mix.json "d['plan']['targetBpm']")
    fa=$(frames outmix/alpha.synced.wav); fs=$(frames outmix/short.synced.wav); fm=$(frames outmix/mix.wav)
    expected=$(awk -v w="$want" -v t="$target" -v a="$fa" -v s="$fs" \
        'BEGIN { if (w == "shortest") print (a < s ? a : s); else printf "%.0f", w * 4 * 60 / t * 22050 }')
    # The JSON's target has three decimals: a few frames' slack over eight bars.
    check "--mix-length $length: $fm frames, want $expected" \
        awk -v m="$fm" -v e="$expected" 'BEGIN { d = m - e; exit !(d <= 2 && d >= -2) }'
done <<'TABLE'
shortest|shortest
8|8
TABLE
# Both clips end within three bars (6 s at most); looped in whole bars, they still sound in the
# mix's fourth bar and its last.
bar=$(awk -v t="$target" 'BEGIN { printf "%d", 4 * 60 / t * 22050 }')
for at in 3 7; do
    check "the looped clips sound in bar $((at + 1)) of 8" \
        awk -v p="$(sox outmix/mix.wav -n trim "$((at * bar))s" "${bar}s" stat 2>&1 | awk '/Maximum amplitude/ { print $3 }')" \
            'BEGIN { exit !(p > 0.05) }'
done

# Two clips of the same name get names apart.
mkdir outd
"$CLI" render --out outd alpha.wav dup/alpha.wav >/dev/null
check "same names told apart" [ "$(ls -A outd | tr '\n' ' ')" = "alpha-A.synced.wav alpha-B.synced.wav " ]

# A render into a folder that holds its outputs refuses before any work unless --force.
snapshot() { # snapshot FOLDER: every name, its kind and link target, every file's bytes and inode
    (cd "$1" && find . -printf '%p %y %l %i\n' | LC_ALL=C sort && find . -type f -exec sha256sum {} + | LC_ALL=C sort)
}
snapshot out >before.txt
old_inode=$(stat -c %i out/alpha.synced.wav)
"$CLI" render --out out alpha.wav beta.wav >again.txt 2>again.err
check "existing outputs: exits 1" [ $? -eq 1 ]
check "existing outputs: each named" [ "$(grep -c 'error: already exists; --force replaces it$' again.txt)" -eq 2 ]
check "existing outputs: refused before the analysis" bash -c "! grep -q '^TARGET' again.txt"
snapshot out >after.txt
check "existing outputs: untouched" cmp -s before.txt after.txt
"$CLI" render --force --engine faster --out out alpha.wav beta.wav >force.txt
check "--force replaces them: exits 0" [ $? -eq 0 ]
check "--force replaces them: new files" [ "$(stat -c %i out/alpha.synced.wav)" != "$old_inode" ]
check "--force leaves nothing else" [ "$(ls -A out | tr '\n' ' ')" = "alpha.synced.wav beta.synced.wav " ]

# No output ever replaces an input, found by file identity whatever the names: each case is
# refused with exit 1 before any work, and its folder (inputs included) is left byte for byte.
collision() { # collision NAME EXPECTED-LINE SETUP -- RENDER-ARGS...
    local name=$1 expected=$2 setup=$3 status
    shift 4
    mkdir "col-$name"
    (cd "col-$name" && eval "$setup")
    snapshot "col-$name" >"col-$name.before"
    (cd "col-$name" && "$CLI" render --engine faster "$@" >../col.txt 2>../col.err)
    status=$?
    snapshot "col-$name" >"col-$name.after"
    check "collision $name: exits 1" [ "$status" -eq 1 ]
    check "collision $name: says why" grep -qxF "$(printf '%b' "$expected")" col.txt
    check "collision $name: inputs and folder unchanged" cmp -s "col-$name.before" "col-$name.after"
}
collision a_names_b './song.synced.wav\terror: is the input file song.synced.wav; an input is never replaced, nothing rendered' \
    'cp ../alpha.wav song.wav && cp ../beta.wav song.synced.wav' -- song.wav song.synced.wav
collision b_names_a './beta.synced.wav\terror: is the input file beta.synced.wav; an input is never replaced, nothing rendered' \
    'cp ../alpha.wav beta.synced.wav && cp ../beta.wav beta.wav' -- --out . beta.synced.wav beta.wav
collision mix_names_a './mix.wav\terror: is the input file mix.wav; an input is never replaced, nothing rendered' \
    'cp ../alpha.wav mix.wav && cp ../beta.wav other.wav' -- --mix mix.wav other.wav
collision forced_names './song.synced.wav\terror: is the input file song.synced.wav; an input is never replaced, nothing rendered' \
    'cp ../alpha.wav song.wav && cp ../beta.wav song.synced.wav' -- --force song.wav song.synced.wav
collision hard_link 'o/alpha.synced.wav\terror: is the input file beta.wav; an input is never replaced, nothing rendered' \
    'cp ../alpha.wav ../beta.wav . && mkdir o && ln beta.wav o/alpha.synced.wav' -- --force --out o alpha.wav beta.wav
collision symlink 'o/beta.synced.wav\terror: is the input file alpha.wav; an input is never replaced, nothing rendered' \
    'cp ../alpha.wav ../beta.wav . && mkdir o && ln -s ../alpha.wav o/beta.synced.wav' -- --force --out o alpha.wav beta.wav
collision input_is_link 'o/alpha.synced.wav\terror: is the input file in/b.wav; an input is never replaced, nothing rendered' \
    'mkdir o in && cp ../alpha.wav o/alpha.synced.wav && ln -s ../o/alpha.synced.wav in/b.wav && cp ../alpha.wav .' \
    -- --force --out o alpha.wav in/b.wav
collision mix_hard_link 'o/mix.wav\terror: is the input file beta.wav; an input is never replaced, nothing rendered' \
    'cp ../alpha.wav ../beta.wav . && mkdir o && ln beta.wav o/mix.wav' -- --force --mix --out o alpha.wav beta.wav
collision outputs_one_file 'o/mix.wav\terror: is the same file as o/alpha.synced.wav; nothing rendered' \
    'cp ../alpha.wav ../beta.wav . && mkdir o && cp alpha.wav o/alpha.synced.wav && ln o/alpha.synced.wav o/mix.wav' \
    -- --force --mix --out o alpha.wav beta.wav
collision output_is_folder 'o/beta.synced.wav\terror: is a folder; nothing rendered' \
    'cp ../alpha.wav ../beta.wav . && mkdir -p o/beta.synced.wav' -- --force --out o alpha.wav beta.wav

# Long names: the temporary name never copies the final one, so a final name near the limit
# renders; one past it is refused before any work.
stem240=$(printf 'l%.0s' $(seq 240))
stem250=$(printf 'm%.0s' $(seq 250))
cp alpha.wav "$stem240.wav" && cp alpha.wav "$stem250.wav"
mkdir outl
"$CLI" render --engine faster --out outl "$stem240.wav" beta.wav >long.txt
check "251-byte output name renders" [ $? -eq 0 ]
check "251-byte output name written" [ -f "outl/$stem240.synced.wav" ]
check "long name leaves no temporary file" [ "$(ls -A outl | wc -l)" -eq 2 ]
mkdir outm
"$CLI" render --engine faster --out outm "$stem250.wav" beta.wav >long.txt
check "261-byte output name exits 1" [ $? -eq 1 ]
check "261-byte output name message" grep -qxF "$(printf 'outm/%s.synced.wav\terror: file name too long for the file system; nothing rendered' "$stem250")" long.txt
check "261-byte output name writes nothing" [ -z "$(ls -A outm)" ]

# A clip above full scale: 24-bit FLAC scales it down as a whole and says so.
sox alpha.wav -t f32 -r 22050 -c 2 alpha.f32
python3 - alpha.f32 loud.wav <<'PY'
import array, struct, sys
s = array.array('f', open(sys.argv[1], 'rb').read())
peak = max(abs(v) for v in s)
s = array.array('f', (v * 1.8 / peak for v in s))
data = s.tobytes()
fmt = struct.pack('<HHIIHH', 3, 2, 22050, 22050 * 8, 8, 32)
with open(sys.argv[2], 'wb') as f:
    f.write(b'RIFF' + struct.pack('<I', 4 + 8 + len(fmt) + 8 + len(data)) + b'WAVE')
    f.write(b'fmt ' + struct.pack('<I', len(fmt)) + fmt + b'data' + struct.pack('<I', len(data)) + data)
PY
mkdir outloud
"$CLI" render --json --format flac --engine faster --out outloud loud.wav beta.wav >loud.json
check "loud flac render exits 0" [ $? -eq 0 ]
check "loud clip scaled, in json" json_field loud.json "0.3 < d['outputs'][0]['scale'] < 0.9 or sys.exit(1)" >/dev/null
check "loud clip peak at full scale, not past it" \
    awk -v p="$(peak outloud/loud.synced.flac)" 'BEGIN { exit !(p <= 1.0 && p >= 0.99) }'
rm -r outloud && mkdir outloud
"$CLI" render --format flac --engine faster --out outloud loud.wav beta.wav >loud.txt
check "loud clip scaled, in text" grep -qE "^wrote	outloud/loud.synced.flac	scaled x0\.[0-9]{3} to stay below full scale$" loud.txt
check "quiet clip not scaled" grep -qx "$(printf 'wrote\toutloud/beta.synced.flac')" loud.txt

# Failures: exit 1, a clear message, nothing left in the output folder.
mkdir outx
"$CLI" render --out outx alpha.wav missing.wav >err.txt
check "missing clip exits 1" [ $? -eq 1 ]
check "missing clip named with the loader's reason" grep -qx "$(printf 'missing.wav\terror: cannot open file')" err.txt
"$CLI" render --out outx short.wav beta.wav >err.txt
check "unreliable tempo exits 1" [ $? -eq 1 ]
check "unreliable clip named" grep -q "^short.wav	error: clip A has no reliable tempo" err.txt
check "unreliable clip: the way forward named" grep -q "error: clip A has no reliable tempo.*--bpm-a sets one$" err.txt
check "beta is not blamed" bash -c "! grep -q '^beta.wav	error' err.txt"
check "failed runs leave the folder empty" [ -z "$(ls -A outx)" ]

# Given its tempo, the clip whose analysed tempo is unreliable renders at it: the plan's target
# and ratio follow the tempo given, and the output's length follows the ratio.
mkdir outo
"$CLI" render --json --bpm-a 100 --engine faster --out outo short.wav beta.wav >override.json 2>override.err
check "render --bpm-a on an unreliable clip exits 0" [ $? -eq 0 ]
check "render --bpm-a: both outputs written" [ "$(ls -A outo | tr '\n' ' ')" = "beta.synced.wav short.synced.wav " ]
check "render --bpm-a: no warning" [ ! -s override.err ]
python3 - override.json <<'PY'
import json, math, sys
d = json.load(open(sys.argv[1]))
plan = d["plan"]
ok = True
def check(what, cond):
    global ok
    print(("ok: " if cond else "FAIL: ") + what)
    ok = ok and cond
a, b = plan["clips"]
check("clip A at the tempo given", a["bpm"] == 100.0)
check("clip A vouched for", a["tempoReliable"] is True and plan["warnings"] == [])
target = math.sqrt(100.0 * b["bpm"])
check("target from the tempo given", abs(plan["targetBpm"] - target) < 0.002)
check("clip A's ratio from the tempo given", abs(a["ratio"] - target / 100.0) < 0.0002)
o = d["outputs"][0]
expected = (2 * 22050 - round(o["startSec"] * 22050)) / a["ratio"]
check("clip A's length is the trimmed input over that ratio", abs(o["frames"] - expected) <= 0.002 * expected)
sys.exit(0 if ok else 1)
PY
check "render --bpm-a: plan and output follow the tempo given" [ $? -eq 0 ]
"$CLI" render --out nowhere/deeper alpha.wav beta.wav >err.txt
check "missing parent folder exits 1" [ $? -eq 1 ]
check "missing parent folder message" grep -qxF "$(printf 'nowhere/deeper\terror: output folder does not exist, nor the folder it would be made in (--out makes only the last one)')" err.txt
check "no parent folder made" [ ! -e nowhere ]
"$CLI" render --out madeforfailure alpha.wav missing.wav >err.txt
check "a failed render into a new folder exits 1" [ $? -eq 1 ]
check "a failed render removes the folder it made" [ ! -e madeforfailure ]
touch plainfile
"$CLI" render --out plainfile alpha.wav beta.wav >err.txt
check "--out on a file exits 1" [ $? -eq 1 ]
check "--out on a file says so" grep -qx "$(printf 'plainfile\terror: not a folder')" err.txt
"$CLI" render --json --out nowhere/deeper alpha.wav beta.wav >err.json
check "json failure is one object" [ "$(json_field err.json "d['ok'], d['errors'][0]['error'].split(',')[0]")" = "False output folder does not exist" ]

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

for args in "alpha.wav" "--format mp3 alpha.wav beta.wav" "--engine best alpha.wav beta.wav" "--out" "--bogus alpha.wav beta.wav" \
            "--bpm-a 300 alpha.wav beta.wav" "--bpm-b 0 alpha.wav beta.wav" "--tempo-range 100-150 alpha.wav beta.wav"; do
    # shellcheck disable=SC2086
    "$CLI" render $args >/dev/null 2>err.txt
    check "usage error for 'render $args'" [ $? -eq 2 ]
    check "usage text for 'render $args'" grep -q '^usage:' err.txt
done
"$CLI" render --help >help.txt
check "render --help exits 0 with its usage" grep -q -- '--engine faster|finer' help.txt

echo "$fails failed"
[ "$fails" -eq 0 ]
