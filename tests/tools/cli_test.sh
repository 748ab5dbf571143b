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
printf 'plain text, not audio\n' > notes.txt

out=$("$CLI" analyze -j 2 am.wav notes.txt cm.wav missing.wav)
status=$?
check "analyze exits 1 when a file fails" [ "$status" -eq 1 ]
check "one line per file" [ "$(printf '%s\n' "$out" | wc -l)" -eq 4 ]
check "input order kept" [ "$(printf '%s\n' "$out" | cut -f1 | tr '\n' ' ')" = "am.wav notes.txt cm.wav missing.wav " ]
line1=$(printf '%s\n' "$out" | sed -n 1p)
check "analysed line has six tab-separated fields" [ "$(printf '%s' "$line1" | awk -F'\t' '{print NF}')" -eq 6 ]
check "A minor found" [ "$(printf '%s' "$line1" | cut -f5)" = "A MIN" ]
check "tempo printed with one decimal" bash -c "printf '%s' '$(printf '%s' "$line1" | cut -f2)' | grep -Eq '^[0-9]+\.[0-9]$'"
check "reliability word" bash -c "printf '%s' '$(printf '%s' "$line1" | cut -f3)' | grep -Eq '^(reliable|unreliable)$'"
check "C major found" [ "$(printf '%s\n' "$out" | sed -n 3p | cut -f5)" = "C MAJ" ]
check "loader message for text" [ "$(printf '%s\n' "$out" | sed -n 2p)" = "$(printf 'notes.txt\terror: unsupported format')" ]
check "loader message for a missing file" [ "$(printf '%s\n' "$out" | sed -n 4p)" = "$(printf 'missing.wav\terror: cannot open file')" ]

"$CLI" analyze am.wav cm.wav >/dev/null
check "analyze exits 0 when all succeed" [ $? -eq 0 ]

json=$("$CLI" analyze --json am.wav notes.txt)
check "json success object" bash -c "printf '%s\n' '$json' | sed -n 1p | grep -q '\"ok\":true,\"bpm\":'"
check "json has key and mode" bash -c "printf '%s\n' '$json' | sed -n 1p | grep -q '\"key\":\"A\",\"mode\":\"MIN\"'"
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
    TANDRO_VECTOR_PATH=$1 "$CLI" analyze -j 2 "${corpus[@]}"
    TANDRO_VECTOR_PATH=$1 "$CLI" analyze --json -j 2 "${corpus[@]}"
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
mkdir empty
out=$("$CLI" analyze empty)
check "an empty folder prints nothing and exits 0" [ $? -eq 0 ] 
check "an empty folder prints no line" [ -z "$out" ]

# Key notations: the wheels' names for the chords' keys, in text and JSON.
while read -r file notation key; do
    line=$("$CLI" analyze --key-notation "$notation" "$file")
    check "$file in $notation notation is $key" [ "$(printf '%s' "$line" | cut -f5)" = "$key" ]
    line=$("$CLI" analyze --key-notation="$notation" "$file")
    check "--key-notation=$notation form for $file" [ "$(printf '%s' "$line" | cut -f5)" = "$key" ]
done <<'TABLE'
am.wav standard A MIN
am.wav camelot 8A
am.wav openkey 1m
cm.wav standard C MAJ
cm.wav camelot 8B
cm.wav openkey 1d
dm.wav camelot 7A
dm.wav openkey 12m
TABLE
json=$("$CLI" analyze --json am.wav)
check "json always has the camelot field" bash -c "printf '%s' '$json' | grep -q '\"key\":\"A\",\"mode\":\"MIN\",\"camelot\":\"8A\",'"
check "json has no openKey field unless asked" bash -c "! printf '%s' '$json' | grep -q openKey"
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
tandro-lab-lite-cli analyze --key-notation |standard camelot openkey
tandro-lab-lite-cli sync --key-notation c|camelot
tandro-lab-lite-cli analyze --|--json --key-notation --audio-only --help
tandro-lab-lite-cli sync --|--json --key-notation --help
tandro-lab-lite-cli analyze --a|--audio-only
TABLE

echo "$fails failed"
[ "$fails" -eq 0 ]
