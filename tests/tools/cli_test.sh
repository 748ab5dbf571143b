#!/usr/bin/env bash
# The command-line tool end to end: output formats, input order, exit status.
# Usage: cli_test.sh PATH-TO-CLI
set -u
CLI=$1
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

echo "$fails failed"
[ "$fails" -eq 0 ]
