#!/usr/bin/env bash
# The command-line tool end to end: output formats, input order, folder walks, key notations,
# version, help, manual page and bash completion, exit status.
# Usage: cli_test.sh PATH-TO-CLI VERSION MANPAGE COMPLETION-SCRIPT
set -u
CLI=$1
VERSION=$2
MANPAGE=$3
COMPLETION=$4
FIXTURES=$(cd "$(dirname "$0")/../fixtures" && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
# The analysis cache stays in this run's folder, never the user's.
export XDG_CACHE_HOME="$WORK/cache"
fails=0
check() { # check DESCRIPTION CONDITION...
    local what=$1; shift
    if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; fails=$((fails + 1)); fi
}

# chord OUT NOTE...: a six-second stereo chord of sine tones.
chord() {
    local out=$1; shift
    local parts=()
    for n in "$@"; do
        sox -n -r 44100 -c 1 -b 16 "tone_$n.wav" synth 6 sine "$n" vol 0.3
        parts+=("tone_$n.wav")
    done
    sox -m "${parts[@]}" -c 2 "$out"
}
chord am.wav A3 C4 E4
chord cm.wav C4 E4 G4
chord dm.wav D4 F4 A4
# C major's sixth chord holds A minor's triad too: no key to name.
chord c6.wav C4 E4 G4 A4
# With the root doubled below, C major and E-flat major are found with full confidence (a bare
# C major triad stays under the window's gate).
chord cmaj.wav C3 C4 E4 G4
chord ebmaj.wav Eb3 Eb4 G4 Bb4
printf 'plain text, not audio\n' > notes.txt

out=$("$CLI" analyze -j 2 am.wav notes.txt cmaj.wav missing.wav)
status=$?
check "analyze exits 1 when a file fails" [ "$status" -eq 1 ]
check "one line per file" [ "$(printf '%s\n' "$out" | wc -l)" -eq 4 ]
check "input order kept" [ "$(printf '%s\n' "$out" | cut -f1 | tr '\n' ' ')" = "am.wav notes.txt cmaj.wav missing.wav " ]
line1=$(printf '%s\n' "$out" | sed -n 1p)
check "analysed line has ten tab-separated fields" [ "$(printf '%s' "$line1" | awk -F'\t' '{print NF}')" -eq 10 ]
check "A minor found" [ "$(printf '%s' "$line1" | cut -f5)" = "A MIN" ]
check "tempo printed with one decimal" bash -c "printf '%s' '$(printf '%s' "$line1" | cut -f2)' | grep -Eq '^[0-9]+\.[0-9]$'"
check "reliability word" bash -c "printf '%s' '$(printf '%s' "$line1" | cut -f3)' | grep -Eq '^(reliable|unreliable)$'"
check "tempo source word" bash -c "printf '%s' '$(printf '%s' "$line1" | cut -f7)' | grep -Eq '^(analysis|tags|filename|loop|user)$'"
check "key source word" bash -c "printf '%s' '$(printf '%s' "$line1" | cut -f8)' | grep -Eq '^(analysis|tags|filename)$'"
check "key reliability word" bash -c "printf '%s' '$(printf '%s' "$line1" | cut -f9)' | grep -Eq '^(reliable|unreliable)$'"
check "the analysis's own key is A minor too" [ "$(printf '%s' "$line1" | cut -f10)" = "A MIN" ]
check "C major found" [ "$(printf '%s\n' "$out" | sed -n 3p | cut -f5)" = "C MAJ" ]
check "loader message for text" [ "$(printf '%s\n' "$out" | sed -n 2p)" = "$(printf 'notes.txt\terror: unsupported format')" ]
check "loader message for a missing file" [ "$(printf '%s\n' "$out" | sed -n 4p)" = "$(printf 'missing.wav\terror: cannot open file')" ]

"$CLI" analyze am.wav cm.wav >/dev/null
check "analyze exits 0 when all succeed" [ $? -eq 0 ]

json=$("$CLI" analyze --json am.wav notes.txt)
check "json success object" bash -c "printf '%s\n' '$json' | sed -n 1p | grep -q '\"ok\":true,\"bpm\":[0-9.]*,\"bpmSource\":\"[a-z]*\",\"detectedBpm\":'"
check "json has key and mode" bash -c "printf '%s\n' '$json' | sed -n 1p | grep -q '\"key\":\"A\",\"mode\":\"MIN\"'"
check "json has the key's source and the analysis's key" bash -c "printf '%s\n' '$json' | sed -n 1p | grep -Eq '\"keySource\":\"analysis\",\"keyReliable\":(true|false),\"detectedKeyRoot\":9,\"detectedKey\":\"A\",\"detectedMode\":\"MIN\",\"keyConfidence\":'"
check "json error object" [ "$(printf '%s\n' "$json" | sed -n 2p)" = '{"file":"notes.txt","ok":false,"error":"unsupported format"}' ]

# Every vector path this processor has gives the same analysis, text and JSON, on these
# clips, a click track and the short loader fixtures (the long silent ones only test limits).
sox -n -r 44100 -c 2 clicks.wav synth 0.04 sine 1500 fade 0 0.04 0.03 pad 0 0.43 repeat 20
corpus=(am.wav cm.wav dm.wav clicks.wav)
for f in "$FIXTURES"/*.wav "$FIXTURES"/*.flac "$FIXTURES"/*.mp3 "$FIXTURES"/*.ogg "$FIXTURES"/*.oga; do
    case $(basename "$f") in silence_*) ;; *) corpus+=("$f") ;; esac
done
paths=""
grep -qw avx2 /proc/cpuinfo && paths="$paths avx2"
grep -qw avx512f /proc/cpuinfo && grep -qw avx512dq /proc/cpuinfo && paths="$paths avx512"
analyse_on() { # analyse_on PATH-NAME: text then JSON output for the corpus
    TANDRO_VECTOR_PATH=$1 "$CLI" analyze --no-cache -j 2 "${corpus[@]}"
    TANDRO_VECTOR_PATH=$1 "$CLI" analyze --no-cache --json -j 2 "${corpus[@]}"
}
baseline_out=$(analyse_on baseline)
check "the corpus is analysed" [ "$(printf '%s\n' "$baseline_out" | grep -c '"ok":true')" -ge 8 ]
for p in $paths; do
    check "analysis on the $p path matches the baseline" [ "$(analyse_on "$p")" = "$baseline_out" ]
done

sync=$("$CLI" sync am.wav dm.wav)
check "sync exits 0" [ $? -eq 0 ]
check "sync matches the keys and the tempo" [ "$(printf '%s\n' "$sync" | tail -n1)" = "TODO LISTO" ]
check "clip B moves from D minor down five semitones to A minor" bash -c "printf '%s\n' '$sync' | grep -E '^B' | grep -q -- '-5 st'"
"$CLI" sync am.wav notes.txt >/dev/null
check "sync exits 1 when a clip fails" [ $? -eq 1 ]

for args in "" "analyze" "sync am.wav" "analyze -j 0 am.wav" "analyze --bogus am.wav" "frobnicate am.wav"; do
    # shellcheck disable=SC2086
    "$CLI" $args >/dev/null 2>"$WORK/err"
    st=$?
    check "usage error for '$args'" [ "$st" -eq 2 ]
    check "usage text for '$args'" grep -q '^usage:' "$WORK/err"
done

"$CLI" analyze am.wav 2>"$WORK/err" >/dev/null
check "no progress output when stderr is not a terminal" [ ! -s "$WORK/err" ]

# Version and help.
for flag in --version -V; do
    check "$flag prints name and version" [ "$("$CLI" $flag)" = "tandro-lab-lite-cli $VERSION" ]
done
"$CLI" --help >"$WORK/help" 2>"$WORK/err"
check "--help exits 0" [ $? -eq 0 ]
check "--help goes to standard output" [ ! -s "$WORK/err" ]
for command in analyze sync render; do
    check "--help lists $command" grep -q "^  $command " "$WORK/help"
    for flag in --help -h; do
        "$CLI" $command $flag >"$WORK/cmdhelp"
        check "$command $flag exits 0" [ $? -eq 0 ]
        check "$command $flag shows its usage" grep -q "^usage: tandro-lab-lite-cli $command " "$WORK/cmdhelp"
    done
    # Every option the help names is in the manual page (troff writes '-' as '\-').
    "$CLI" $command --help | grep -oE '^ +-[-a-zA-Z]+' | tr -d ' ' >"$WORK/options"
    check "$command help names options" [ -s "$WORK/options" ]
    while read -r option; do
        check "manual page documents $command $option" grep -qF -- "$option" <(sed 's/\\-/-/g' "$MANPAGE")
    done <"$WORK/options"
done

# Folder walks: recursive, sorted by path byte by byte, dot names left out, links to folders not
# followed (the loop below would never end otherwise).
mkdir -p tree/sub/deeper tree/Upper tree/.hidden
cp am.wav tree/b.wav
cp cm.wav tree/sub/a.wav
cp dm.wav tree/sub/deeper/z.wav
cp am.wav tree/Upper/m.wav
cp am.wav tree/a-b.wav
cp am.wav tree/.dot.wav
cp am.wav tree/.hidden/h.wav
cp notes.txt tree/sub/notes.txt
ln -s .. tree/sub/loop
expected=$(find tree -name '.*' -prune -o -type f -print | LC_ALL=C sort)
out=$("$CLI" analyze -j 2 tree)
status=$?
check "folder walk lists every file in byte order" [ "$(printf '%s\n' "$out" | cut -f1)" = "$expected" ]
check "folder walk reports the text file and exits 1" [ "$status" -eq 1 ]
check "a trailing slash names the same files" [ "$("$CLI" analyze -j 2 tree/ | cut -f1)" = "$expected" ]
out=$("$CLI" analyze -j 2 cm.wav tree/sub am.wav)
check "a folder expands in place among files" [ "$(printf '%s\n' "$out" | cut -f1 | tr '\n' ' ')" = "cm.wav tree/sub/a.wav tree/sub/deeper/z.wav tree/sub/notes.txt am.wav " ]
out=$("$CLI" analyze --audio-only -j 2 tree/sub)
status=$?
check "--audio-only leaves the text file out" [ "$(printf '%s\n' "$out" | cut -f1 | tr '\n' ' ')" = "tree/sub/a.wav tree/sub/deeper/z.wav " ]
check "--audio-only: a left-out file is no failure" [ "$status" -eq 0 ]
"$CLI" analyze --audio-only missing.wav >/dev/null
check "--audio-only still fails on a missing file" [ $? -eq 1 ]
: > blank.wav
out=$("$CLI" analyze --audio-only blank.wav notes.txt)
status=$?
check "--audio-only leaves out only content in no format: an empty file is reported" \
    [ "$out" = "$(printf 'blank.wav\terror: empty file')" ]
check "--audio-only: the reported empty file fails the run" [ "$status" -eq 1 ]
mkdir empty
out=$("$CLI" analyze empty)
check "an empty folder prints nothing and exits 0" [ $? -eq 0 ] 
check "an empty folder prints no line" [ -z "$out" ]

# Key notations: the wheels' names for the chords' keys, in text and JSON; a key under the
# window's confidence gate is "?" in text whatever the notation, unless the key in use is
# reliable (a chord held alone names its key).
while read -r file notation key; do
    line=$("$CLI" analyze --key-notation "$notation" "$file")
    check "$file in $notation notation is $key" [ "$(printf '%s' "$line" | cut -f5)" = "$key" ]
    line=$("$CLI" analyze --key-notation="$notation" "$file")
    check "--key-notation=$notation form for $file" [ "$(printf '%s' "$line" | cut -f5)" = "$key" ]
done <<'TABLE'
am.wav standard A MIN
am.wav camelot 8A
am.wav openkey 1m
cmaj.wav standard C MAJ
cmaj.wav camelot 8B
cmaj.wav openkey 1d
ebmaj.wav standard D# MAJ
ebmaj.wav sharps D# MAJ
ebmaj.wav flats Eb MAJ
ebmaj.wav camelot 5B
cm.wav standard C MAJ
c6.wav standard ?
c6.wav flats ?
c6.wav camelot ?
dm.wav camelot 7A
dm.wav openkey 12m
TABLE
json=$("$CLI" analyze --json am.wav)
check "json always has the camelot field" bash -c "printf '%s' '$json' | grep -q '\"key\":\"A\",\"mode\":\"MIN\",\"camelot\":\"8A\",'"
check "json has no openKey field unless asked" bash -c "! printf '%s' '$json' | grep -q openKey"
check "json gives the first beat within one beat period" python3 -c \
    "import json,sys; d=json.loads(sys.argv[1]); sys.exit(not 0 <= d['firstBeatSec'] < 60 / d['detectedBpm'])" "$json"
json=$("$CLI" analyze --json --key-notation openkey cm.wav)
check "json in openkey notation adds openKey" bash -c "printf '%s' '$json' | grep -q '\"key\":\"C\",\"mode\":\"MAJ\",\"camelot\":\"8B\",\"openKey\":\"1d\",'"
sync=$("$CLI" sync --key-notation camelot am.wav dm.wav)
check "sync prints keys in the chosen notation" [ "$(printf '%s\n' "$sync" | grep -E '^(A|B)'$'\t' | cut -f4 | tr '\n' ' ')" = "8A 7A " ]
json=$("$CLI" sync --json am.wav dm.wav)
check "sync json has camelot for both clips" [ "$(printf '%s' "$json" | grep -o '"camelot":"[0-9]*[AB]"' | tr '\n' ' ')" = '"camelot":"8A" "camelot":"7A" ' ]

for args in "analyze --key-notation am.wav" "analyze --key-notation" "analyze --key-notation=lancelot am.wav" \
            "sync --key-notation roman am.wav dm.wav" "sync --bogus am.wav dm.wav"; do
    # shellcheck disable=SC2086
    "$CLI" $args >/dev/null 2>"$WORK/err"
    check "usage error for '$args'" [ $? -eq 2 ]
    check "usage line for '$args'" grep -q '^usage:' "$WORK/err"
done

# The CLI carries none of the window's code.
nm -C "$CLI" >"$WORK/symbols" 2>/dev/null
check "the CLI's symbols can be read" grep -q 'tandro::cli::' "$WORK/symbols"
check "no window symbols in the CLI" bash -c "! grep -q 'tandro::ui::' '$WORK/symbols'"

# Bash completion: commands, options per command, notations after --key-notation.
while IFS='|' read -r line expected; do
    got=$(bash -c '
        source /usr/share/bash-completion/bash_completion
        source "$1"
        read -ra COMP_WORDS <<<"$2"
        [[ $2 == *" " ]] && COMP_WORDS+=("")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) COMP_LINE=$2 COMP_POINT=${#2}
        _tandro_lab_lite_cli tandro-lab-lite-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        echo "${COMPREPLY[*]}"' _ "$COMPLETION" "$line" 2>&1)
    check "completion of '$line'" [ "$got" = "$expected" ]
done <<'TABLE'
tandro-lab-lite-cli |analyze sync render --help --version -h -V
tandro-lab-lite-cli s|sync
tandro-lab-lite-cli r|render
tandro-lab-lite-cli render --engine |finer faster
tandro-lab-lite-cli render --format f|flac
tandro-lab-lite-cli render --n|--no-trim
tandro-lab-lite-cli render --mix-|--mix-length
tandro-lab-lite-cli render --mix-length s|shortest
tandro-lab-lite-cli analyze --key-notation |standard sharps flats camelot openkey
tandro-lab-lite-cli sync --key-notation f|flats
tandro-lab-lite-cli sync --key-notation c|camelot
tandro-lab-lite-cli analyze --|--json --key-notation --tempo-range --audio-only --write-tags --dry-run --touch --bpm-decimals --id3 --cache --no-cache --no-header --verbose --help
tandro-lab-lite-cli analyze --id3 |2.3 2.4
tandro-lab-lite-cli sync --|--json --key-notation --bpm-a --bpm-b --tempo-range --target --help
tandro-lab-lite-cli sync --target |a b mean
tandro-lab-lite-cli render --b|--bpm-a --bpm-b
tandro-lab-lite-cli sync --tempo-range |70-140 85-170 95-190 110-220
tandro-lab-lite-cli render --bpm-b |
tandro-lab-lite-cli analyze --a|--audio-only
TABLE

# Output that cannot be written is a failure, named on standard error, whatever the command.
cp clicks.wav clicks2.wav
mkdir -p full_out
for args in "analyze am.wav" "analyze --json -j 2 am.wav cm.wav dm.wav" "sync am.wav dm.wav" \
            "sync --json am.wav dm.wav" "render --json --force --engine faster --out full_out clicks.wav clicks2.wav" \
            "render --force --engine faster --out full_out clicks.wav clicks2.wav" "--version" "analyze --help"; do
    # shellcheck disable=SC2086
    "$CLI" $args >/dev/full 2>"$WORK/err"
    st=$?
    check "'$args' into a full disk exits non-zero" [ "$st" -ne 0 ]
    check "'$args' into a full disk says why" \
        grep -qx 'tandro-lab-lite-cli: cannot write output: No space left on device' "$WORK/err"
done
"$CLI" render --json --force --engine faster --out full_out clicks.wav clicks2.wav >/dev/null
check "the render above fails only for its output" [ $? -eq 0 ]
mkdir -p batch
for i in $(seq 1 40); do cp am.wav "batch/$i.wav"; done
"$CLI" analyze -j 2 batch >/dev/full 2>"$WORK/err"
check "a batch into a full disk exits 1" [ $? -eq 1 ]
check "a batch into a full disk says so once" [ "$(grep -c 'cannot write output' "$WORK/err")" -eq 1 ]

# Names print safely: in text a crafted name neither forges a record nor reaches the terminal as
# a control; in JSON a name that is not UTF-8 keeps its exact bytes in fileBytes.
mkdir names
while IFS='|' read -r raw printed; do
    name=$(printf '%b' "$raw")
    cp am.wav "names/$name"
    line=$(cd names && "$CLI" analyze -- "$name")
    check "text name for $raw" [ "$(printf '%s' "$line" | cut -f1)" = "$printed" ]
    check "one line for $raw" [ "$(printf '%s\n' "$line" | wc -l)" -eq 1 ]
done <<'TABLE'
tab\tx.wav|tab\tx.wav
new\nline.wav|new\nline.wav
cr\rx.wav|cr\rx.wav
esc\0033[31mred.wav|esc\x1b[31mred.wav
del\0177.wav|del\x7f.wav
back\\slash.wav|back\\slash.wav
caf\0351.wav|caf\xe9.wav
c1\0302\0233.wav|c1\xc2\x9b.wav
café.wav|café.wav
TABLE
(cd names && "$CLI" analyze --json -- *) >names.json
(cd names && "$CLI" sync --json -- "$(printf 'caf\351.wav')" café.wav) >names_sync.json
(cd names && "$CLI" analyze --json -- missing-"$(printf '\351')".wav) >names_missing.json
python3 - names names.json names_sync.json names_missing.json <<'PY'
import codecs, json, os, sys
folder = os.fsencode(sys.argv[1])
fails = 0
def check(what, ok):
    global fails
    print(("ok: " if ok else "FAIL: ") + what)
    fails += 0 if ok else 1
def named(obj, key, raw, where):
    # The string field as jsonString writes it, the bytes field only for a name that is not UTF-8.
    try:
        text = raw.decode("utf-8")
        check(where + ": " + repr(raw) + " has no " + key + "Bytes", key + "Bytes" not in obj)
    except UnicodeDecodeError:
        text = raw.decode("utf-8", "replace")
        exact = codecs.escape_decode(obj.get(key + "Bytes", "").encode("ascii"))[0]
        check(where + ": " + key + "Bytes of " + repr(raw) + " is its exact bytes", exact == raw)
    check(where + ": " + key + " of " + repr(raw), obj[key] == text)
with open(sys.argv[2], "rb") as f:
    lines = [json.loads(l) for l in f]
names = sorted(os.listdir(folder))
check("one JSON object per name", len(lines) == len(names))
for raw, obj in zip(names, lines):
    named(obj, "file", raw, "analyze")
    check("analysed " + repr(raw), obj["ok"] is True)
sync = json.load(open(sys.argv[3], "rb"))
for raw, clip in zip([b"caf\xe9.wav", "café.wav".encode()], sync["clips"]):
    named(clip, "file", raw, "sync")
missing = json.load(open(sys.argv[4], "rb"))
named(missing, "file", b"missing-\xe9.wav", "error")
sys.exit(1 if fails else 0)
PY
check "names in JSON" [ $? -eq 0 ]
cp clicks.wav "$(printf 'cl\351cks.wav')"
mkdir names_out
"$CLI" render --json --engine faster --out names_out clicks.wav "$(printf 'cl\351cks.wav')" >render_names.json
check "render with a name that is not UTF-8 exits 0" [ $? -eq 0 ]
python3 - render_names.json <<'PY'
import codecs, json, os, sys
d = json.load(open(sys.argv[1], "rb"))
paths = [codecs.escape_decode(o["pathBytes"].encode("ascii"))[0] if "pathBytes" in o else os.fsencode(o["path"])
         for o in d["outputs"]]
ok = [o for o in d["outputs"] if "pathBytes" in o] and all(os.path.exists(p) for p in paths)
print("outputs:", paths)
sys.exit(0 if ok else 1)
PY
check "render's outputs name files that exist, pathBytes for the one that is not UTF-8" [ $? -eq 0 ]
out=$("$CLI" render --force --engine faster --out names_out clicks.wav "$(printf 'cl\351cks.wav')" | grep '^wrote' | cut -f2 | tr '\n' ' ')
check "render's text names its outputs escaped" [ "$out" = 'names_out/clicks.synced.wav names_out/cl\xe9cks.synced.wav ' ]

# Descriptors: -j beyond what the limit holds is cut down, not failed; a folder walk that runs
# out says so. Each runs with only the standard descriptors open, whatever the runner left open.
standard_descriptors_only() {
    local fd
    for fd in /proc/$BASHPID/fd/*; do
        fd=${fd##*/}
        if [ "$fd" -gt 2 ] && [ "$fd" -ne 255 ]; then eval "exec $fd>&-"; fi
    done
}
sox -n -r 44100 -c 2 -b 16 noise.wav synth 6 whitenoise vol 0.3
sox -n -r 44100 -c 2 -b 16 silence.wav trim 0 6
handful=(am.wav cm.wav dm.wav clicks.wav clicks2.wav noise.wav silence.wav)
for limit in 7 12; do
    (standard_descriptors_only; ulimit -n "$limit"; "$CLI" analyze -j 64 "${handful[@]}" >limited.txt 2>limited.err)
    check "-j 64 under 'ulimit -n $limit' exits 0" [ $? -eq 0 ]
    check "-j 64 under 'ulimit -n $limit' analyses every file" [ "$(grep -cv 'error' limited.txt)" -eq "${#handful[@]}" ]
    check "-j 64 under 'ulimit -n $limit' is silent" [ ! -s limited.err ]
done
mkdir -p deep/1/2/3/4/5/6
cp am.wav deep/top.wav
cp am.wav deep/1/2/3/4/5/6/bottom.wav
(standard_descriptors_only; ulimit -n 8; "$CLI" analyze -j 4 deep >limited.txt 2>limited.err)
check "a walk out of descriptors exits 1" [ $? -eq 1 ]
check "a walk out of descriptors says too many open files" grep -q '^tandro-lab-lite-cli: deep/[0-9/]*: too many open files$' limited.err
check "a walk out of descriptors still analyses what it found" [ "$(cut -f1 limited.txt)" = "deep/top.wav" ]

# sync: one JSON object whatever happens; tempos the analysis does not vouch for are marked.
while read -r a b status warned; do
    "$CLI" sync "$a" "$b" >sync.txt 2>sync.err
    check "sync $a $b exits $status" [ $? -eq "$status" ]
    "$CLI" sync --json "$a" "$b" >sync.json 2>/dev/null
    check "sync --json $a $b exits $status" [ $? -eq "$status" ]
    check "sync --json $a $b is one object" python3 -c 'import json,sys; json.load(open(sys.argv[1]))' sync.json
    got=$(python3 - sync.json <<'PY'
import json, sys
d = json.load(open(sys.argv[1]))
if not d["ok"]:
    print("errors:" + ",".join(e["file"] + "=" + e["error"] for e in d["errors"]))
else:
    marked = [c["file"] for c in d["clips"] if not c["tempoReliable"]]
    print("warned:" + ",".join(w[5] for w in d["warnings"]) + ";unreliable:" + ",".join(marked))
PY
)
    check "sync --json $a $b reports $warned" [ "$got" = "$warned" ]
    if [ "$status" -eq 0 ]; then
        letters=${warned#warned:}
        letters=${letters%%;*}
        check "sync $a $b: a warning line per unreliable clip" \
            [ "$(grep -c $'^warning\tclip [AB] has no reliable tempo$' sync.txt)" -eq "$(printf '%s' "$letters" | tr -cd AB | wc -c)" ]
        for letter in $(printf '%s' "$letters" | tr ',' ' '); do
            check "sync $a $b warns of clip $letter on standard error" \
                grep -qx "tandro-lab-lite-cli: warning: clip $letter has no reliable tempo" sync.err
        done
    fi
done <<'TABLE'
clicks.wav clicks2.wav 0 warned:;unreliable:
noise.wav silence.wav 0 warned:A,B;unreliable:noise.wav,silence.wav
clicks.wav noise.wav 0 warned:B;unreliable:noise.wav
am.wav missing.wav 1 errors:missing.wav=cannot open file
notes.txt missing.wav 1 errors:notes.txt=unsupported format,missing.wav=cannot open file
TABLE
check "sync with unreliable tempos keeps the message last" [ "$("$CLI" sync noise.wav silence.wav 2>/dev/null | tail -n1)" = "TEMPO LISTO" ]

# Tempo options. A click track at 90 BPM, which the analysis reports near 90.
sox -n -r 22050 -c 2 clicks90.wav synth 0.04 sine 1500 fade 0 0.04 0.03 pad 0 0.626667 repeat 11
detected() { # detected FILE: the tempo as analysed
    "$CLI" analyze --json "$1" | python3 -c 'import json,sys; print(json.load(sys.stdin)["detectedBpm"])'
}
check "the 90 BPM click track is analysed near 90" \
    python3 -c 'import sys; sys.exit(abs(float(sys.argv[1]) - 90) > 2)' "$(detected clicks90.wav)"

# A tempo the file states: its name or its tags, where the analysis agrees or is unsure; a
# confident analysis that disagrees stays, marked unsure. detectedBpm never moves.
cp clicks.wav Clicks_128bpm.wav
cp clicks.wav Clicks_140bpm.wav
cp clicks.wav Clicks_128.wav
flac -s -f -T BPM=128 -o clicks_tagged.flac clicks.wav
flac -s -f -o clicks_untagged.flac clicks.wav
while read -r file bpm source reliable; do
    got=$(python3 - "$("$CLI" analyze --json "$file")" "$("$CLI" analyze --json clicks.wav)" "$bpm" "$source" "$reliable" <<'PY'
import json, sys
d, plain = json.loads(sys.argv[1]), json.loads(sys.argv[2])
bpm = plain["detectedBpm"] if sys.argv[3] == "detected" else float(sys.argv[3])
problems = []
if abs(d["bpm"] - bpm) > 0.002:
    problems.append("bpm %s, not %.3f" % (d["bpm"], bpm))
if d["bpmSource"] != sys.argv[4]:
    problems.append("source " + d["bpmSource"])
if d["tempoReliable"] != (sys.argv[5] == "reliable"):
    problems.append("reliable %s" % d["tempoReliable"])
if abs(d["detectedBpm"] - plain["detectedBpm"]) > 0.01 * plain["detectedBpm"]:
    problems.append("detectedBpm %s" % d["detectedBpm"])
print("; ".join(problems) or "ok")
PY
)
    check "$file: tempo in use $bpm from $source, $reliable ($got)" [ "$got" = ok ]
done <<'TABLE'
Clicks_128bpm.wav 128 filename reliable
clicks_tagged.flac 128 tags reliable
Clicks_140bpm.wav detected analysis unreliable
Clicks_128.wav detected analysis reliable
clicks_untagged.flac detected analysis reliable
TABLE

inuse() { # inuse FILE: the tempo in use the analysis chose
    "$CLI" analyze --json "$1" | python3 -c 'import json,sys; print(json.load(sys.stdin)["bpm"])'
}

# --tempo-range folds the tempo in use, text and JSON, by the factor given; detectedBpm stays; a
# tempo it moves is the user's.
while read -r file range factor; do
    plain=$("$CLI" analyze --json "$file")
    text=$("$CLI" analyze --tempo-range "$range" "$file")
    json=$("$CLI" analyze --json --tempo-range="$range" "$file")
    got=$(python3 - "$plain" "$json" "$text" "$factor" <<'PY'
import json, sys
plain, folded, text, factor = json.loads(sys.argv[1]), json.loads(sys.argv[2]), sys.argv[3], float(sys.argv[4])
want = plain["bpm"] * factor
problems = []
source = "user" if factor != 1 else plain["bpmSource"]
if folded["bpmSource"] != source:
    problems.append("source %s, not %s" % (folded["bpmSource"], source))
if text.split("\t")[6] != source:
    problems.append("text source %s, not %s" % (text.split("\t")[6], source))
if abs(folded["bpm"] - want) > 0.002:
    problems.append("bpm %s, not %.3f" % (folded["bpm"], want))
if folded["detectedBpm"] != plain["detectedBpm"]:
    problems.append("detectedBpm moved to %s" % folded["detectedBpm"])
if text.split("\t")[1] != "%.1f" % want:
    problems.append("text tempo %s, not %.1f" % (text.split("\t")[1], want))
rest = {k: v for k, v in folded.items() if k not in ("bpm", "bpmSource")}
if rest != {k: v for k, v in plain.items() if k not in ("bpm", "bpmSource")}:
    problems.append("other fields changed")
print("; ".join(problems) or "ok")
PY
)
    check "analyze --tempo-range $range on $file: tempo x$factor ($got)" [ "$got" = ok ]
done <<'TABLE'
clicks90.wav 95-190 2
clicks90.wav 110-220 2
clicks90.wav 60-120 1
clicks.wav 95-190 1
clicks.wav 50-100 0.5
TABLE

# --bpm-a and --bpm-b set a clip's tempo in use and the plan follows; they win over the range;
# a clip given its tempo is not warned about, a folded one still is.
while IFS='|' read -r args want_a want_b warned; do
    # shellcheck disable=SC2086
    "$CLI" sync --json $args >tempo.json 2>tempo.err
    status=$?
    # shellcheck disable=SC2086
    set -- $args
    files=("${@: -2}")
    got=$(python3 - tempo.json "$want_a" "$want_b" "$(inuse "${files[0]}")" "$(inuse "${files[1]}")" <<'PY'
import json, math, sys
d = json.load(open(sys.argv[1]))
problems = []
def wanted(want, analysed):
    # "=BPM" a tempo given, "xF" the tempo in use times F, "fLO-HI" it folded into LO..HI.
    if want[0] == "=":
        return float(want[1:])
    if want[0] == "x":
        return float(analysed) * float(want[1:])
    low, high = (float(v) for v in want[1:].split("-"))
    bpm = float(analysed)
    while bpm < low: bpm *= 2
    while bpm > high: bpm /= 2
    return bpm
bpm = [wanted(sys.argv[2], sys.argv[4]), wanted(sys.argv[3], sys.argv[5])]
target = min(220.0, max(50.0, math.sqrt(bpm[0] * bpm[1])))
if abs(d["targetBpm"] - target) > 0.002:
    problems.append("target %s, not %.3f" % (d["targetBpm"], target))
for s, clip in enumerate(d["clips"]):
    if abs(clip["bpm"] - bpm[s]) > 0.002:
        problems.append("clip %d at %s, not %.3f" % (s, clip["bpm"], bpm[s]))
    ratio = target / bpm[s]
    while ratio < 0.75: ratio *= 2
    while ratio > 1.5: ratio /= 2
    if abs(clip["ratio"] - ratio) > 0.0002:
        problems.append("clip %d ratio %s, not %.4f" % (s, clip["ratio"], ratio))
print("; ".join(problems) or "ok")
print("warned:" + ",".join(w[5] for w in d["warnings"]))
PY
)
    check "sync $args exits 0" [ "$status" -eq 0 ]
    check "sync $args: tempos and plan ($(printf '%s' "$got" | head -n1))" [ "$(printf '%s\n' "$got" | head -n1)" = ok ]
    check "sync $args: $warned" [ "$(printf '%s\n' "$got" | tail -n1)" = "$warned" ]
    check "sync $args: standard error warns as the plan does" \
        [ "$(grep -c 'warning: clip' tempo.err)" -eq "$(printf '%s' "${warned#warned:}" | tr -cd AB | wc -c)" ]
done <<'TABLE'
--bpm-a 100 clicks.wav clicks2.wav|=100|x1|warned:
--bpm-b=150.5 clicks.wav clicks2.wav|x1|=150.5|warned:
--bpm-a 90 --bpm-b 140 clicks.wav clicks2.wav|=90|=140|warned:
--tempo-range 95-190 clicks90.wav clicks.wav|x2|x1|warned:
--tempo-range 95-190 --bpm-a 100 clicks90.wav clicks.wav|=100|x1|warned:
--bpm-b 100 clicks.wav noise.wav|x1|=100|warned:
--tempo-range 95-190 clicks.wav noise.wav|x1|f95-190|warned:B
--bpm-a 50 --bpm-b 220 noise.wav silence.wav|=50|=220|warned:
TABLE
# --target: the tempo both clips go to. TARGET-OPTION | what the target must be: a, b, the mean or
# a number; the ratios follow it.
while IFS='|' read -r args want; do
    # shellcheck disable=SC2086
    "$CLI" sync --json $args clicks.wav clicks90.wav >target.json 2>/dev/null
    check "sync $args exits 0" [ $? -eq 0 ]
    got=$(python3 - target.json "$want" <<'PY'
import json, math, sys
d = json.load(open(sys.argv[1]))
a, b = (c["bpm"] for c in d["clips"])
want = {"a": a, "b": b, "mean": math.sqrt(a * b)}.get(sys.argv[2]) or float(sys.argv[2])
problems = []
if abs(d["targetBpm"] - want) > 0.002:
    problems.append("target %s, not %.3f" % (d["targetBpm"], want))
for s, clip in enumerate(d["clips"]):
    ratio = want / clip["bpm"]
    while ratio < 0.75: ratio *= 2
    while ratio > 1.5: ratio /= 2
    if abs(clip["ratio"] - ratio) > 0.0002:
        problems.append("clip %d ratio %s, not %.4f" % (s, clip["ratio"], ratio))
print("; ".join(problems) or "ok")
PY
)
    check "sync $args: target and ratios ($got)" [ "$got" = ok ]
done <<'TABLE'
|mean
--target mean|mean
--target a|a
--target=b|b
--target 128|128
--target 87.5 --bpm-a 100|87.5
TABLE

line=$("$CLI" sync --bpm-a 100 clicks.wav clicks2.wav | grep '^A')
check "sync text shows the tempo given" [ "$(printf '%s' "$line" | cut -f3)" = "100.0 BPM" ]
check "sync text says the tempo given is the user's" [ "$(printf '%s' "$line" | cut -f7)" = user ]
sources=$("$CLI" sync --json Clicks_128bpm.wav clicks90.wav | python3 -c \
    'import json,sys; print(" ".join(c["bpmSource"] for c in json.load(sys.stdin)["clips"]))')
check "sync json says where each tempo came from ($sources)" [ "$sources" = "filename loop" ]
sources=$("$CLI" sync Clicks_128bpm.wav clicks90.wav | grep -E '^(A|B)'$'\t' | cut -f7 | tr '\n' ' ')
check "sync text says where each tempo came from ($sources)" [ "$sources" = "filename loop " ]

# Tempos out of bounds and ranges narrower than an octave are usage errors that name the bounds.
while IFS='|' read -r args words; do
    # shellcheck disable=SC2086
    "$CLI" $args >/dev/null 2>"$WORK/err"
    check "usage error for '$args'" [ $? -eq 2 ]
    check "usage line for '$args'" grep -q '^usage:' "$WORK/err"
    check "'$args' says $words" grep -qF -- "$words" "$WORK/err"
done <<'TABLE'
sync --bpm-a 300 clicks.wav clicks2.wav|--bpm-a needs a tempo from 50 to 220 BPM
sync --bpm-b 49.9 clicks.wav clicks2.wav|--bpm-b needs a tempo from 50 to 220 BPM
sync --bpm-a=1e2 clicks.wav clicks2.wav|--bpm-a needs a tempo from 50 to 220 BPM
sync --bpm-a fast clicks.wav clicks2.wav|--bpm-a needs a tempo from 50 to 220 BPM
sync clicks.wav clicks2.wav --bpm-b|--bpm-b needs a tempo from 50 to 220 BPM
analyze --tempo-range 100-150 clicks.wav|--tempo-range needs LO-HI from 50 to 220 BPM with HI at least twice LO
analyze --tempo-range 100-199.9 clicks.wav|HI at least twice LO
sync --tempo-range 40-100 clicks.wav clicks2.wav|from 50 to 220 BPM
sync --tempo-range 110-240 clicks.wav clicks2.wav|from 50 to 220 BPM
analyze --tempo-range 120 clicks.wav|--tempo-range needs LO-HI
analyze --tempo-range=-95-190 clicks.wav|--tempo-range needs LO-HI
analyze --bpm-a 100 clicks.wav|unknown option --bpm-a
sync --target c clicks.wav clicks2.wav|--target needs a, b, mean or a tempo from 50 to 220 BPM
sync --target 300 clicks.wav clicks2.wav|--target needs a, b, mean or a tempo from 50 to 220 BPM
sync clicks.wav clicks2.wav --target|--target needs a, b, mean
render --target a clicks.wav clicks2.wav|unknown option --target
render --mix-length 4 clicks.wav clicks2.wav|--mix-length goes with --mix
render --mix --mix-length 0 clicks.wav clicks2.wav|--mix-length takes shortest, longest or a number of bars
render --mix --mix-length forever clicks.wav clicks2.wav|--mix-length takes shortest, longest or a number of bars
render --mix --mix-length clicks.wav clicks2.wav|--mix-length takes
TABLE

# The text's FIRST column is the JSON's firstBeatSec; the header comes only at a terminal
# (script gives the command one) and not with --no-header or --json.
first_text=$("$CLI" analyze am.wav | cut -f4)
first_json=$("$CLI" analyze --json am.wav | sed 's/.*"firstBeatSec":\([0-9.]*\).*/\1/')
check "FIRST is firstBeatSec ($first_text, $first_json)" \
    [ "$first_text" = "$(awk -v f="$first_json" 'BEGIN { printf "%.3f", f }')" ]
header=$'FILE\tBPM\tRELIABLE\tFIRST\tKEY\tKEYCONF\tSOURCE\tKEYSOURCE\tKEYRELIABLE\tDETECTEDKEY'
while IFS='|' read -r args want; do
    # shellcheck disable=SC2086
    first=$(script -qec "$CLI analyze $args am.wav" /dev/null </dev/null | head -n1 | tr -d '\r')
    check "at a terminal, 'analyze $args' starts with the $want" \
        [ "$([ "$first" = "$header" ] && echo header || echo line)" = "$want" ]
done <<'TABLE'
|header
--no-header|line
--json|line
TABLE
check "no header into a pipe" [ "$("$CLI" analyze am.wav | head -n1 | cut -f1)" = am.wav ]

# Long files: analyze streams tracks up to three hours; render holds its clips whole, so it keeps
# the plug-in's ten minutes. COMMAND | exit status | what the line must hold.
sox -n -r 1000 -c 1 -b 16 over3h.flac trim 0 10801
cp "$FIXTURES/silence_over_600s_8k.flac" over10min.flac
while IFS='|' read -r args want_status words; do
    # shellcheck disable=SC2086
    "$CLI" $args >"$WORK/out" 2>&1 </dev/null
    check "'$args' exits $want_status" [ $? -eq "$want_status" ]
    check "'$args' says $words" grep -qF -- "$words" "$WORK/out"
done <<'TABLE'
analyze --no-cache over10min.flac|0|over10min.flac	
analyze --no-cache over3h.flac|1|over3h.flac	error: file longer than 3 hours
render --force --engine faster --out . over10min.flac am.wav|1|file longer than 10 minutes (the plug-in's limit)
TABLE

echo "$fails failed"
[ "$fails" -eq 0 ]
