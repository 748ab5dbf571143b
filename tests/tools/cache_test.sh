#!/usr/bin/env bash
# The analysis cache end to end: a second run over a folder analyses nothing and prints exactly
# what a fresh run prints (text and JSON); a touched file is analysed again; --cache and
# --no-cache; two runs sharing a cache at once; a damaged cache file is set aside and rebuilt.
# Usage: cache_test.sh PATH-TO-CLI
set -u
CLI=$1
HERE=$(cd "$(dirname "$0")" && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
export XDG_CACHE_HOME="$WORK/xdg"
CACHE=$XDG_CACHE_HOME/tandro-lab-lite/analyses.sqlite
fails=0
check() { # check DESCRIPTION CONDITION...
    local what=$1; shift
    if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; fails=$((fails + 1)); fi
}
counts() { # counts ERR-FILE: the --verbose summary's "N analysed, M from the cache"
    sed -n 's/^tandro-lab-lite-cli: \(.* from the cache\)$/\1/p' "$1"
}

# Twelve short clips: tones of different pitches over clicks of different tempos.
mkdir -p lib/sub
notes=(A3 C4 D4 E4 F4 G4 A4 B3 C5 D5 E3 G3)
for i in "${!notes[@]}"; do
    gap=$(printf '0.%02d' $((30 + i * 3)))
    sox -n -r 44100 -c 1 -b 16 tone.wav synth 3 sine "${notes[$i]}" vol 0.3
    sox -n -r 44100 -c 1 -b 16 click.wav synth 0.04 sine 1500 fade 0 0.04 0.03 pad 0 "$gap" repeat 8
    dir=lib
    [ $((i % 3)) -eq 0 ] && dir=lib/sub
    sox -m tone.wav click.wav -c 2 "$dir/clip_$i.wav" trim 0 3
done
printf 'not audio\n' > lib/notes.txt

fresh_text=$("$CLI" analyze --no-cache lib)
fresh_json=$("$CLI" analyze --no-cache --json --tempo-range 95-190 lib)
check "the fresh run analyses every clip" [ "$(printf '%s\n' "$fresh_text" | grep -c 'A MIN\|MAJ\|MIN')" -eq 12 ]
check "--no-cache keeps no file" [ ! -e "$CACHE" ]

first=$("$CLI" analyze --verbose lib 2>err1)
check "the first run analyses every file" [ "$(counts err1)" = "13 analysed, 0 from the cache" ]
check "the first run prints what a fresh run prints" [ "$first" = "$fresh_text" ]
check "the cache is made under XDG_CACHE_HOME" [ -s "$CACHE" ]
second=$("$CLI" analyze --verbose lib 2>err2)
# The text file is no analysis: it is tried again, cheaply, every time.
check "the second run analyses none of the clips" [ "$(counts err2)" = "1 analysed, 12 from the cache" ]
check "the second run's text is byte for byte the fresh one" [ "$second" = "$fresh_text" ]
json=$("$CLI" analyze --verbose --json --tempo-range 95-190 lib 2>err3)
check "JSON from the cache is byte for byte the fresh one" [ "$json" = "$fresh_json" ]
check "... and came from the cache" [ "$(counts err3)" = "1 analysed, 12 from the cache" ]

# A changed file is analysed again; the same clip under another path is a new entry.
touch -d '2021-06-01 12:00:00.5' lib/clip_4.wav
"$CLI" analyze --verbose lib >/dev/null 2>err4
check "a touched file is analysed again" [ "$(counts err4)" = "2 analysed, 11 from the cache" ]
sox lib/clip_5.wav -c 2 lib/clip_5_new.wav gain -3
cp lib/clip_5_new.wav lib/clip_5.wav
touch -d '2021-06-01 12:00:00.5' lib/clip_5.wav lib/clip_4.wav
rm lib/clip_5_new.wav
"$CLI" analyze --verbose lib >/dev/null 2>err5
check "new content under the same name is analysed again" [ "$(counts err5)" = "2 analysed, 11 from the cache" ]
cp -r lib lib_copy
"$CLI" analyze --verbose lib_copy >/dev/null 2>err6
check "a copy elsewhere is analysed" [ "$(counts err6)" = "13 analysed, 0 from the cache" ]

# --cache FILE, and a cache folder that cannot be made.
"$CLI" analyze --cache "$WORK/mine.sqlite" --verbose lib >/dev/null 2>err7
check "--cache FILE makes that file" [ -s "$WORK/mine.sqlite" ]
"$CLI" analyze --cache "$WORK/mine.sqlite" --verbose lib >/dev/null 2>err8
check "--cache FILE is used" [ "$(counts err8)" = "1 analysed, 12 from the cache" ]
check "--cache and --no-cache exclude each other" bash -c "'$CLI' analyze --cache x --no-cache lib >/dev/null 2>&1; [ \$? -eq 2 ]"
printf 'a file\n' > blocker
out=$(XDG_CACHE_HOME="$WORK/blocker" "$CLI" analyze lib 2>err9)
check "no place for the cache: the run goes on" [ $? -eq 1 ] # notes.txt fails, as in every run
check "no place for the cache: the fresh output" [ "$out" = "$("$CLI" analyze --no-cache lib)" ]
check "no place for the cache: a warning" grep -q 'warning: cannot make the cache folder' err9

# Two runs at once on one cache: both finish with the fresh output, and the file stays sound.
rm -f "$WORK/shared.sqlite"
expected=$("$CLI" analyze --no-cache lib_copy)
check "the copy's fresh output has every file" [ "$(printf '%s\n' "$expected" | wc -l)" -eq 13 ]
"$CLI" analyze --cache "$WORK/shared.sqlite" -j 1 lib_copy >par1 2>perr1 &
p1=$!
"$CLI" analyze --cache "$WORK/shared.sqlite" -j 1 lib_copy >par2 2>perr2 &
p2=$!
wait "$p1"; s1=$?
wait "$p2"; s2=$?
check "two runs at once both end as a lone run would" [ "$s1$s2" = 11 ]
check "two runs at once print the fresh output" [ "$(cat par1; cat par2)" = "$(printf '%s\n%s' "$expected" "$expected")" ]
check "two runs at once warn of nothing" [ "$(cat perr1 perr2)" = "" ]
check "the shared cache is sound" [ "$(/usr/bin/python3 -c "import sqlite3; print(sqlite3.connect('$WORK/shared.sqlite').execute('PRAGMA integrity_check').fetchone()[0])")" = ok ]
"$CLI" analyze --cache "$WORK/shared.sqlite" --verbose lib_copy >/dev/null 2>perr3
check "the shared cache holds every clip" [ "$(counts perr3)" = "1 analysed, 12 from the cache" ]
# Runs that start together on a file not made yet race at making it: twenty pairs, each on a
# fresh file, all end as a lone run would and warn of nothing.
mkdir race
cp lib_copy/clip_1.wav lib_copy/clip_2.wav race/
check "pairs of runs at once on a new file warn of nothing" "$HERE/cache_race_soak.sh" "$CLI" 20 race

# A damaged cache file: set aside with a warning, rebuilt, the output as fresh.
damage_cases=("garbage|head -c 20000 /dev/urandom >\"\$1\""
              "text|printf 'SQLite format 3 is not this\\n' >\"\$1\""
              "torn pages|dd if=/dev/urandom of=\"\$1\" bs=1024 seek=1 count=7 conv=notrunc 2>/dev/null")
for case in "${damage_cases[@]}"; do
    name=${case%%|*}
    damage=${case#*|}
    db=$WORK/damaged_${name// /_}.sqlite
    "$CLI" analyze --cache "$db" lib_copy >/dev/null 2>&1
    bash -c "$damage" _ "$db"
    out=$("$CLI" analyze --cache "$db" --verbose lib_copy 2>derr)
    status=$?
    check "$name: the run goes on" [ "$status" -eq 1 ] # notes.txt, as in every run
    check "$name: the output is as fresh" [ "$out" = "$expected" ]
    check "$name: a warning names the damage" grep -q "warning: the cache .* was damaged; it was moved to .*\.damaged" derr
    check "$name: the damaged file is kept aside" [ -e "$db.damaged" ]
    "$CLI" analyze --cache "$db" --verbose lib_copy >/dev/null 2>derr2
    check "$name: the rebuilt cache is used" [ "$(counts derr2)" = "1 analysed, 12 from the cache" ]
done

echo "$fails failed"
[ "$fails" -eq 0 ]
